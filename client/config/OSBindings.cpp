// Bindings of the operating-system services: OSWrapper, the OSImpl it holds, AndroidSpecified.
//
// Scripts reach the implementation as gcclient.OSWrapper.Instance.os_impl (None until Init).
// Java failures of the locale lookups and of CallVoid/CallInt reach native callers as
// exceptions; a script gets what every bound call gives on a native failure: the full failure
// text in the log and the empty result ("", 0, None).
#include "client/config/AndroidSpecified.h"
#include "client/config/OSImpl.h"
#include "client/config/OSWrapper.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"

namespace py = pybind11;

namespace script {

void BindOS(py::module_& m) {
  // Made only by the platform (OSWrapper.Init); scripts use the one os_impl holds.
  Class<OSImpl, std::shared_ptr<OSImpl>>(m, "OSImpl")
      .Method("SetValueToKeyChain", &OSImpl::SetValueToKeyChain)
      .Method("GetValueFromKeyChain", &OSImpl::GetValueFromKeyChain)
      .Method("DelKeyFromKeyChain", &OSImpl::DelKeyFromKeyChain)
      .Method("GetCurrentLanguage", &OSImpl::GetCurrentLanguage)
      .Method("GetCurrentCountry", &OSImpl::GetCurrentCountry)
      .Method("GetFullLocaleInfo", &OSImpl::GetFullLocaleInfo);

  Class<OSWrapper>(m, "OSWrapper")
      .Instance()
      .Constant("SERVICE", OSWrapper::SERVICE)
      .Constant("KEY_UUID", OSWrapper::KEY_UUID)
      .Method("Init", &OSWrapper::Init)
      .Field("os_impl", &OSWrapper::os_impl);

  Class<AndroidSpecified>(m, "AndroidSpecified")
      .StaticMethod("GetInternalFileDir", &AndroidSpecified::GetInternalFileDir)
      .StaticMethod("GetOSBuildInfo", &AndroidSpecified::GetOSBuildInfo)
      .StaticMethod("CallVoid", &AndroidSpecified::CallVoid)
      .StaticMethod("CallInt", &AndroidSpecified::CallInt);
}

}  // namespace script
