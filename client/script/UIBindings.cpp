// Bindings of the UI toolkit under its own names: UIPackage, GObject and its kinds, GRoot,
// controllers, transitions, event listeners and contexts, lists and trees, UIConfig; and the
// dispatchers that hand toolkit objects to script callbacks.
#include <pybind11/pybind11.h>

#include "client/script/GCDispatchers.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"
#include "platform/render/TextLayout.h"
#include "platform/ui/GList.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPackage.h"

namespace py = pybind11;

namespace {

// A shared toolkit object kept in a dispatcher argument, made into its script object.
template <class T>
PyObject* SharedToPython(const bridge::Arg& a) {
  // Follows the CPython convention: a new reference on success, or null with the error indicator
  // set. That is why the exceptions are caught here and turned into that indicator.
  try {
    auto p = std::static_pointer_cast<T>(std::const_pointer_cast<void>(a.object));
    // A static cast from a void pointer checks nothing, so T must be exactly the type under which
    // the pointer was handed to Custom. The casts share the ownership count, so the script object
    // keeps the toolkit object alive. An empty pointer becomes None, and release() hands the new
    // reference to the caller.
    return py::cast(p).release().ptr();
  } catch (py::error_already_set& e) {
    // error_already_set took the Python error out of the interpreter when it was made; restore()
    // puts it back, so that the null returned below comes with its cause.
    e.restore();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
  }
  return nullptr;
}

}  // namespace

// arr lives on between calls, so it is cleared first; otherwise the arguments of the last event
// would come before the new one. The context is stored together with SharedToPython, whose
// template argument has to match the type of the stored pointer.
void GCFguiParamDispatcher::Invoke(std::shared_ptr<ui::EventContext> ec) {
  arr.clear();
  arr.Custom(std::move(ec), &SharedToPython<ui::EventContext>);
  SafeDispatch(arr);
}

// The pointer is stored as a ui::GObject, but pybind11 looks at the real type of a polymorphic
// object: a ui::GButton passed here arrives in the script as a GButton, with no asButton needed.
void GCobjectDispatcher::Invoke(std::shared_ptr<ui::GObject> obj) {
  arr.clear();
  arr.Custom(std::move(obj), &SharedToPython<ui::GObject>);
  SafeDispatch(arr);
}

// The order of the calls on arr is the order of the script's parameters: for item 3 the callback
// is called as callback(3, item).
void GCListItemDispatcher::Invoke(int index, std::shared_ptr<ui::GObject> item) {
  arr.clear();
  arr.Int32(index);
  arr.Custom(std::move(item), &SharedToPython<ui::GObject>);
  SafeDispatch(arr);
}

void TreeNodeCreateCellDispatcher::Invoke(std::shared_ptr<ui::TreeNode> node) {
  arr.clear();
  arr.Custom(std::move(node), &SharedToPython<ui::TreeNode>);
  SafeDispatch(arr);
}

// Passes the node as Invoke does, but reads the script's return value as the cell. If the script
// returns None or an object that is not a component, the result is an empty pointer.
std::shared_ptr<ui::GComponent> TreeNodeCreateCellDispatcher::InvokeForCell(
    std::shared_ptr<ui::TreeNode> node) {
  arr.clear();
  arr.Custom(std::move(node), &SharedToPython<ui::TreeNode>);
  std::shared_ptr<ui::GComponent> cell;
  // The converter gets the place for its result as the untyped pointer out. The type it casts out
  // to must stay that of cell: a change to one alone would still compile and corrupt memory.
  SafeDispatchResult(
      arr,
      [](PyObject* r, void* out) {
        py::handle h(r);
        // Null is ruled out before the type check looks at the object. isinstance accepts derived
        // classes, so a GButton serves as a cell too, and other types never reach the cast.
        if (r && py::isinstance<ui::GComponent>(h))
          *static_cast<std::shared_ptr<ui::GComponent>*>(out) =
              h.cast<std::shared_ptr<ui::GComponent>>();
      },
      &cell);
  return cell;
}

void TreeNodeRenderDispatcher::Invoke(std::shared_ptr<ui::TreeNode> node) {
  arr.clear();
  arr.Custom(std::move(node), &SharedToPython<ui::TreeNode>);
  SafeDispatch(arr);
}

// The script sees (node, expand). Its return value is not used, so a callback cannot refuse the
// change by returning False.
void TreeNodeWillExpandDispatcher::Invoke(std::shared_ptr<ui::TreeNode> node, bool expand) {
  arr.clear();
  arr.Custom(std::move(node), &SharedToPython<ui::TreeNode>);
  arr.Bool(expand);
  SafeDispatch(arr);
}

namespace script {

namespace {

// Backs the cast properties of GObject by the object's real type: asCom on a GButton gives the
// button, since a button is a component, while asButton on a GImage gives an empty pointer, which
// scripts see as None. The result shares ownership with o.
template <class T>
std::shared_ptr<T> As(const std::shared_ptr<ui::GObject>& o) {
  return std::dynamic_pointer_cast<T>(o);
}

void BindEvents(py::module_& m) {
  // No constructor is bound here, so scripts work with contexts handed to them. The inputPosition
  // getter returns a copy: changing the returned vector leaves the context as it was.
  Class<ui::EventContext, std::shared_ptr<ui::EventContext>>(m, "EventContext")
      .Field("sender", &ui::EventContext::sender)
      .Field("initiator", &ui::EventContext::initiator)
      .Field("type", &ui::EventContext::type)
      .Field("data", &ui::EventContext::data)
      .Property("inputPosition", [](const ui::EventContext& c) { return c.inputPosition; })
      .Method("StopPropagation", &ui::EventContext::StopPropagation)
      .Property("isPropagationStopped", &ui::EventContext::IsPropagationStopped);

  // Add and Set take a listener of the event context; Add0 and Set0 one without argument.
  Class<ui::EventListener>(m, "EventListener")
      .Method("Add", [](ui::EventListener& l, const ui::EventCallback1& cb) { l.Add(cb); })
      .Method("Add0", [](ui::EventListener& l, const ui::EventCallback0& cb) { l.Add0(cb); })
      .Method("Set", [](ui::EventListener& l, const ui::EventCallback1& cb) { l.Set(cb); })
      .Method("Set0", [](ui::EventListener& l, const ui::EventCallback0& cb) { l.Set0(cb); })
      .Method("Remove",
              [](ui::EventListener& l, py::object cb) {
                // The script does not say whether it registered cb through Add or Add0, and the
                // two kinds have separate identities, so both are built from the same Python
                // object and removed. cb is a plain object because only its identity is needed.
                l.Remove(UICallbackIdentity<ui::EventCallback1>(cb.ptr()));
                l.Remove0(UICallbackIdentity<ui::EventCallback0>(cb.ptr()));
              })
      .Method("Clear", &ui::EventListener::Clear)
      .Property("isEmpty", &ui::EventListener::IsEmpty)
      .Property("count", &ui::EventListener::Count);
}

// Binds each base class before the classes derived from it: GObject, then GComponent, then
// GButton, GProgressBar and GList, then GTree. pybind11 throws on an unknown base, which would
// make the whole import fail. The classes share the shared_ptr holder, which a derived class must
// have in common with its base; a script's reference thus keeps an object in memory even after
// Dispose.
void BindObjects(py::module_& m) {
  // The listener lambdas must name ui::EventListener& as return type: a deduced type would be a
  // copy, and handlers added by a script would land in that copy. pivotX, pivotY, scaleX and
  // scaleY set one half of a pair, so they read the other half first: with pivot (0.5, 1), pivotX
  // = 0 calls SetPivot(0, 1). dynamic_attr lets scripts add attributes, which live on the Python
  // object and not on the toolkit object; derived classes inherit this.
  Class<ui::GObject, std::shared_ptr<ui::GObject>>(m, "GObject", py::dynamic_attr())
      .Field("name", &ui::GObject::name)
      .Field("alpha", &ui::GObject::alpha)
      .Field("grayed", &ui::GObject::grayed)
      .Field("coding_panel_id", &ui::GObject::coding_panel_id)
      .Field("coding_code", &ui::GObject::coding_code)
      .Property("packageItemUrl", [](const ui::GObject& o) { return o.packageItemUrl; })
      .Property("parent", &ui::GObject::Parent)
      .Property("x", &ui::GObject::x, &ui::GObject::SetX)
      .Property("y", &ui::GObject::y, &ui::GObject::SetY)
      .Property("width", &ui::GObject::width, &ui::GObject::SetWidth)
      .Property("height", &ui::GObject::height, &ui::GObject::SetHeight)
      .Property("pivotX", [](const ui::GObject& o) { return o.pivot().x; },
                [](ui::GObject& o, float v) { o.SetPivot(v, o.pivot().y); })
      .Property("pivotY", [](const ui::GObject& o) { return o.pivot().y; },
                [](ui::GObject& o, float v) { o.SetPivot(o.pivot().x, v); })
      .Property("scaleX", &ui::GObject::scaleX,
                [](ui::GObject& o, float v) { o.SetScale(v, o.scaleY()); })
      .Property("scaleY", &ui::GObject::scaleY,
                [](ui::GObject& o, float v) { o.SetScale(o.scaleX(), v); })
      .Property("rotation", &ui::GObject::rotation, &ui::GObject::SetRotation)
      .Property("visible", &ui::GObject::visible, &ui::GObject::SetVisible)
      .Property("touchable", &ui::GObject::touchable, &ui::GObject::SetTouchable)
      .Property("sortingOrder", &ui::GObject::sortingOrder, &ui::GObject::SetSortingOrder)
      .Property("isDisposed", &ui::GObject::IsDisposed)
      .Property("onClick", [](ui::GObject& o) -> ui::EventListener& { return o.onClick; })
      .Property("onTouchBegin", [](ui::GObject& o) -> ui::EventListener& { return o.onTouchBegin; })
      .Property("onTouchMove", [](ui::GObject& o) -> ui::EventListener& { return o.onTouchMove; })
      .Property("onTouchEnd", [](ui::GObject& o) -> ui::EventListener& { return o.onTouchEnd; })
      .Property("onRollOver", [](ui::GObject& o) -> ui::EventListener& { return o.onRollOver; })
      .Property("onRollOut", [](ui::GObject& o) -> ui::EventListener& { return o.onRollOut; })
      .Property("onChanged", [](ui::GObject& o) -> ui::EventListener& { return o.onChanged; })
      .Method("SetXY", &ui::GObject::SetXY)
      .Method("SetSize", &ui::GObject::SetSize)
      .Method("SetPivot", &ui::GObject::SetPivot)
      .Method("SetScale", &ui::GObject::SetScale)
      .Method("RemoveFromParent", &ui::GObject::RemoveFromParent)
      .Method("Dispose", &ui::GObject::Dispose)
      .Method("TweenMove", [](ui::GObject& o, glm::vec2 end, float d) { o.TweenMove(end, d); })
      .Method("TweenMoveX", &ui::GObject::TweenMoveX)
      .Method("TweenMoveY", &ui::GObject::TweenMoveY)
      .Method("TweenScale", [](ui::GObject& o, glm::vec2 end, float d) { o.TweenScale(end, d); })
      .Method("TweenFade", &ui::GObject::TweenFade)
      .Method("LocalToGlobal", [](const ui::GObject& o, glm::vec2 p) { return o.LocalToGlobal(p); })
      .Method("GlobalToLocal", [](const ui::GObject& o, glm::vec2 p) { return o.GlobalToLocal(p); })
      .Method("DispatchEvent",
              [](ui::GObject& o, const std::string& type) { return o.DispatchEvent(type); })
      .Method("BubbleEvent", [](ui::GObject& o, const std::string& type) { return o.BubbleEvent(type); })
      .Property("asCom", [](const std::shared_ptr<ui::GObject>& o) { return As<ui::GComponent>(o); })
      .Property("asButton", [](const std::shared_ptr<ui::GObject>& o) { return As<ui::GButton>(o); })
      .Property("asTextField", [](const std::shared_ptr<ui::GObject>& o) { return As<ui::GTextField>(o); })
      .Property("asImage", [](const std::shared_ptr<ui::GObject>& o) { return As<ui::GImage>(o); })
      .Property("asGraph", [](const std::shared_ptr<ui::GObject>& o) { return As<ui::GGraph>(o); })
      .Property("asLoader", [](const std::shared_ptr<ui::GObject>& o) { return As<ui::GLoader>(o); })
      .Property("asProgress", [](const std::shared_ptr<ui::GObject>& o) { return As<ui::GProgressBar>(o); })
      .Property("asList", [](const std::shared_ptr<ui::GObject>& o) { return As<ui::GList>(o); })
      .Property("asTree", [](const std::shared_ptr<ui::GObject>& o) { return As<ui::GTree>(o); })
      .Property("kind", [](const ui::GObject& o) { return std::string(o.Kind()); })
      .def(py::init<>());

  Class<ui::Controller, std::shared_ptr<ui::Controller>>(m, "Controller")
      .Field("name", &ui::Controller::name)
      .Field("pages", &ui::Controller::pages)
      .Property("selectedIndex", &ui::Controller::selectedIndex, &ui::Controller::SetSelectedIndex)
      .Property("selectedPage", &ui::Controller::selectedPage, &ui::Controller::SetSelectedPage)
      .Property("pageCount", &ui::Controller::pageCount)
      .Property("onChanged", [](ui::Controller& c) -> ui::EventListener& { return c.onChanged; });

  // onComplete defaults to None, so Play() can be called bare; the None goes through the same
  // conversion to a callback as an argument the script passes.
  Class<ui::Transition, std::shared_ptr<ui::Transition>>(m, "Transition")
      .Field("name", &ui::Transition::name)
      .Method("Play", [](ui::Transition& t, const ui::PlayCompleteCallback& cb) { t.Play(cb); },
              py::arg("onComplete") = py::none())
      .Method("Stop", &ui::Transition::Stop)
      .Property("playing", &ui::Transition::playing)
      .Property("totalDuration", &ui::Transition::TotalDuration);

  // dispose defaults to False in the removing methods, so RemoveChild(child) takes the child out
  // without asking for its disposal; pass True for that. GetChildIndex is wrapped because the
  // toolkit method takes a raw pointer; None from a script arrives there as null.
  Class<ui::GComponent, ui::GObject, std::shared_ptr<ui::GComponent>>(m, "GComponent")
      .Method("AddChild", &ui::GComponent::AddChild)
      .Method("AddChildAt", &ui::GComponent::AddChildAt)
      .Method("RemoveChild", &ui::GComponent::RemoveChild, py::arg("child"), py::arg("dispose") = false)
      .Method("RemoveChildAt", &ui::GComponent::RemoveChildAt, py::arg("index"), py::arg("dispose") = false)
      .Method("RemoveChildren", &ui::GComponent::RemoveChildren, py::arg("dispose") = false)
      .Method("GetChild", &ui::GComponent::GetChild)
      .Method("GetChildByPath", &ui::GComponent::GetChildByPath)
      .Method("GetChildAt", &ui::GComponent::GetChildAt)
      .Method("GetChildIndex",
              [](const ui::GComponent& c, const std::shared_ptr<ui::GObject>& o) { return c.GetChildIndex(o.get()); })
      .Method("SetChildIndex", &ui::GComponent::SetChildIndex)
      .Property("numChildren", &ui::GComponent::numChildren)
      .Method("GetController", &ui::GComponent::GetController)
      .Method("GetControllerAt", &ui::GComponent::GetControllerAt)
      .Method("GetTransition", &ui::GComponent::GetTransition)
      .Method("MakeFullScreen", &ui::GComponent::MakeFullScreen)
      .Field("opaque", &ui::GComponent::opaque)
      .Field("clipping", &ui::GComponent::clipping)
      .def(py::init<>());

  // text is written through SetText, while font, fontSize, color, align and ubbEnabled are plain
  // members that a script overwrites directly. shownText can only be read.
  Class<ui::GTextField, ui::GObject, std::shared_ptr<ui::GTextField>>(m, "GTextField")
      .Property("text", [](const ui::GTextField& t) { return t.text(); }, &ui::GTextField::SetText)
      .Property("shownText", &ui::GTextField::ShownText)
      .Field("font", &ui::GTextField::font)
      .Field("fontSize", &ui::GTextField::fontSize)
      .Field("color", &ui::GTextField::color)
      .Field("align", &ui::GTextField::align)
      .Field("ubbEnabled", &ui::GTextField::ubbEnabled)
      .def(py::init<>());

  Class<ui::GImage, ui::GObject, std::shared_ptr<ui::GImage>>(m, "GImage")
      .Field("url", &ui::GImage::url)
      .Field("color", &ui::GImage::color)
      .def(py::init<>());

  // The script name color stands for the member fillColor; the outline has its own lineColor.
  Class<ui::GGraph, ui::GObject, std::shared_ptr<ui::GGraph>>(m, "GGraph")
      .Field("shape", &ui::GGraph::shape)
      .Field("color", &ui::GGraph::fillColor)
      .Field("lineColor", &ui::GGraph::lineColor)
      .Field("lineSize", &ui::GGraph::lineSize)
      .Method("DrawRect", &ui::GGraph::DrawRect)
      .def(py::init<>());

  Class<ui::GLoader, ui::GObject, std::shared_ptr<ui::GLoader>>(m, "GLoader")
      .Property("url", [](const ui::GLoader& l) { return l.url(); }, &ui::GLoader::SetUrl)
      .Property("component", &ui::GLoader::component)
      .Property("texture", [](const ui::GLoader& l) { return l.texture(); })
      .def(py::init<>());

  Class<ui::GButton, ui::GComponent, std::shared_ptr<ui::GButton>>(m, "GButton")
      .Property("title", [](const ui::GButton& b) { return b.title(); }, &ui::GButton::SetTitle)
      .Property("selected", &ui::GButton::selected, &ui::GButton::SetSelected)
      .Field("mode", &ui::GButton::mode)
      .Field("sound", &ui::GButton::sound)
      .Field("soundVolumeScale", &ui::GButton::soundVolumeScale)
      .Method("GetTextField", &ui::GButton::GetTextField)
      .def(py::init<>());

  Class<ui::GProgressBar, ui::GComponent, std::shared_ptr<ui::GProgressBar>>(m, "GProgressBar")
      .Property("value", &ui::GProgressBar::value, &ui::GProgressBar::SetValue)
      .Property("max", &ui::GProgressBar::max, &ui::GProgressBar::SetMax)
      .Field("titleType", &ui::GProgressBar::titleType)
      .def(py::init<>());

  // itemRenderer and itemProvider can be assigned but not read back: the getters return None
  // whatever is stored, so a script that tests lst.itemRenderer learns nothing about whether one
  // is set. Assigning replaces the former callback. onClickItem returns a reference, for the same
  // reason as the listeners of GObject.
  Class<ui::GList, ui::GComponent, std::shared_ptr<ui::GList>>(m, "GList")
      .Field("defaultItem", &ui::GList::defaultItem)
      .Field("layout", &ui::GList::layout)
      .Field("lineGap", &ui::GList::lineGap)
      .Property("itemRenderer", [](const ui::GList&) { return py::none(); },
                [](ui::GList& l, const ui::ListItemRenderer& cb) { l.itemRenderer = cb; })
      .Property("itemProvider", [](const ui::GList&) { return py::none(); },
                [](ui::GList& l, const ui::ListItemProvider& cb) { l.itemProvider = cb; })
      .Property("numItems", &ui::GList::numItems, &ui::GList::SetNumItems)
      .Property("selectedIndex", &ui::GList::selectedIndex, &ui::GList::SetSelectedIndex)
      .Property("scrollPos", &ui::GList::scrollPos, &ui::GList::SetScrollPos)
      .Property("isVirtual", &ui::GList::isVirtual)
      .Property("onClickItem", [](ui::GList& l) -> ui::EventListener& { return l.onClickItem; })
      .Method("SetVirtual", &ui::GList::SetVirtual)
      .Method("AddItemFromPool", &ui::GList::AddItemFromPool, py::arg("url") = "")
      .Method("RemoveChildToPoolAt", &ui::GList::RemoveChildToPoolAt)
      .Method("RemoveChildrenToPool", &ui::GList::RemoveChildrenToPool)
      .Method("ScrollToView", &ui::GList::ScrollToView)
      .Method("ChildIndexToItemIndex", &ui::GList::ChildIndexToItemIndex)
      .Method("ItemIndexToChildIndex", &ui::GList::ItemIndexToChildIndex)
      .Method("RefreshVirtualList", &ui::GList::RefreshVirtualList)
      .def(py::init<>());

  // Scripts can make nodes themselves: TreeNode() gives a leaf and TreeNode(True) a folder.
  // dynamic_attr lets a script hang its own data on the node. cell, level and parent have no
  // setter.
  Class<ui::TreeNode, std::shared_ptr<ui::TreeNode>>(m, "TreeNode", py::dynamic_attr())
      .Field("isFolder", &ui::TreeNode::isFolder)
      .Field("text", &ui::TreeNode::text)
      .Field("icon", &ui::TreeNode::icon)
      .Property("expanded", &ui::TreeNode::expanded, &ui::TreeNode::SetExpanded)
      .Property("cell", &ui::TreeNode::cell)
      .Property("level", &ui::TreeNode::level)
      .Property("numChildren", &ui::TreeNode::numChildren)
      .Property("parent",
                [](const ui::TreeNode& n) {
                  // parent() is a raw pointer. shared_from_this joins the ownership count the
                  // parent already has; a new shared_ptr made from the raw pointer would start a
                  // second count and free the node twice. A node without a parent gives None.
                  return n.parent() ? n.parent()->shared_from_this() : std::shared_ptr<ui::TreeNode>();
                })
      .Method("AddChild", &ui::TreeNode::AddChild)
      .Method("AddChildAt", &ui::TreeNode::AddChildAt)
      .Method("RemoveChild", &ui::TreeNode::RemoveChild)
      .Method("RemoveChildren", &ui::TreeNode::RemoveChildren)
      .Method("GetChildAt", &ui::TreeNode::GetChildAt)
      .def(py::init<bool>(), py::arg("isFolder") = false);

  // The tree inherits the list members, itemRenderer among them. Its three callback properties
  // read as None, like those of GList. rootNode has no setter: scripts build the tree by adding
  // nodes under it.
  Class<ui::GTree, ui::GList, std::shared_ptr<ui::GTree>>(m, "GTree")
      .Property("rootNode", &ui::GTree::rootNode)
      .Field("indent", &ui::GTree::indent)
      .Property("treeNodeCreateCell", [](const ui::GTree&) { return py::none(); },
                [](ui::GTree& t, const ui::TreeNodeCreateCellDelegate& cb) { t.treeNodeCreateCell = cb; })
      .Property("treeNodeRender", [](const ui::GTree&) { return py::none(); },
                [](ui::GTree& t, const ui::TreeNodeRenderDelegate& cb) { t.treeNodeRender = cb; })
      .Property("treeNodeWillExpand", [](const ui::GTree&) { return py::none(); },
                [](ui::GTree& t, const ui::TreeNodeWillExpandDelegate& cb) { t.treeNodeWillExpand = cb; })
      .Method("Refresh", &ui::GTree::Refresh)
      .def(py::init<>());

  // inst is read on the class, as GRoot.inst, and calls ui::GRoot::Shared. No constructor is
  // bound, so a script cannot make a second root from here.
  Class<ui::GRoot, ui::GComponent, std::shared_ptr<ui::GRoot>>(m, "GRoot")
      .StaticProperty("inst", &ui::GRoot::Shared)
      .Method("SetContentScaleFactor", &ui::GRoot::SetContentScaleFactor)
      .Property("contentScaleFactor", &ui::GRoot::contentScaleFactor)
      .Property("designWidth", &ui::GRoot::designWidth)
      .Property("designHeight", &ui::GRoot::designHeight)
      .Property("touchTarget", &ui::GRoot::touchTarget)
      .Method("HitTestAt",
              [](ui::GRoot& r, glm::vec2 p) {
                // The toolkit gives a raw, possibly null pointer; a script needs an owner, so a
                // hit joins the object's existing ownership and a miss becomes None.
                ui::GObject* o = r.HitTestAt(p);
                return o ? o->shared_from_this() : std::shared_ptr<ui::GObject>();
              })
      .Method("ScreenToDesign", [](const ui::GRoot& r, glm::vec2 p) { return r.ScreenToDesign(p); });
}

}  // namespace

void BindUI(py::module_& m) {
  BindEvents(m);
  BindObjects(m);

  Class<ui::UIPackage, std::shared_ptr<ui::UIPackage>>(m, "UIPackage")
      .StaticMethod("AddPackage", &ui::UIPackage::AddPackage)
      .StaticMethod("RemovePackage", &ui::UIPackage::RemovePackage)
      .StaticMethod("RemoveAllPackages", &ui::UIPackage::RemoveAllPackages)
      .StaticMethod("GetByName", &ui::UIPackage::GetByName)
      .StaticMethod("CreateObject",
                    [](const std::string& pkg, const std::string& item) {
                      return ui::UIPackage::CreateObject(pkg, item);
                    })
      .StaticMethod("CreateObjectFromURL", &ui::UIPackage::CreateObjectFromURL)
      .StaticMethod("GetItemURL", &ui::UIPackage::GetItemURL)
      .Property("name", [](const ui::UIPackage& p) { return p.name(); });

  // Text fields name their font; the name is found among the fonts registered here, and the
  // render model's fonts stand in for an unknown name or a missing character.
  Class<ui::UIConfig>(m, "UIConfig")
      .StaticMethod("RegisterFont",
                    [](const std::string& name, const std::string& path) {
                      // The script gets the result of AddNamedFont. The settings after this method
                      // are static members of ui::UIConfig, shared by the whole client. pybind11
                      // hands a static property the class as first argument, unused here, and
                      // assigning UIConfig.defaultFont calls the setter instead of replacing the
                      // property.
                      return engine::TextLayout::Instance().AddNamedFont(name, path);
                    })
      .def_property_static(
          "imageShaderName", [](py::object) { return ui::UIConfig::image_shader_name; },
          [](py::object, const std::string& v) { ui::UIConfig::image_shader_name = v; })
      .def_property_static(
          "defaultSortingLayer", [](py::object) { return ui::UIConfig::default_sorting_layer; },
          [](py::object, const std::string& v) { ui::UIConfig::default_sorting_layer = v; })
      .def_property_static(
          "interfaceSoundEnabled", [](py::object) { return ui::UIConfig::interface_sound_enabled; },
          [](py::object, bool v) { ui::UIConfig::interface_sound_enabled = v; })
      .def_property_static(
          "buttonSound", [](py::object) { return ui::UIConfig::button_sound; },
          [](py::object, const std::string& v) { ui::UIConfig::button_sound = v; })
      .def_property_static(
          "defaultFont", [](py::object) { return ui::UIConfig::default_font; },
          [](py::object, const std::string& v) { ui::UIConfig::default_font = v; });
}

}  // namespace script
