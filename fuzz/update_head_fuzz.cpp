// An update head of any content checked against a fixed key, and a table against whatever
// the head claims: a verdict every time, and "Ok" only for what the key signed.
#include <sodium.h>

#include <cstdlib>

#include "client/config/GCTabTable.h"
#include "client/config/UpdateSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Anyone's public key: nothing the fuzzer makes can carry a valid signature for it.
  static const std::string kKey(64, 'a');
  GCTabTable head(std::make_shared<GCBytes>(data, data + size));
  update_signature::Check check = update_signature::CheckUpdateHead(head, kKey);
  if (check.ok()) std::abort();
  // The table check on the claimed facts must hold for the head's own bytes too.
  update_signature::HeadFacts facts = check.facts;
  update_signature::Check table = update_signature::CheckTableAgainstHead(data, size, facts);
  if (table.ok() != (update_signature::Sha256(data, size) == facts.table_sha256)) std::abort();
  return 0;
}
