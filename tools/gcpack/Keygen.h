// `gcpack keygen`: an Ed25519 key pair for signing update tables.
//
// Key files are text: the key in lowercase hexadecimal and a line end. The secret key file
// holds libsodium's 64-byte secret key (seed and public key) and is written with mode 0600;
// the public key file holds the 32-byte public key and is what a client is configured with.
#pragma once

#include <string>

#include "tools/gcpack/PackUtil.h"

namespace gcpack {

int KeygenMain(int argc, char** argv);

// The secret key of a key file; throws unless the file holds a well-formed secret key whose
// public half matches its seed.
Bytes ReadSecretKey(const std::string& path);
// The public key of a key file.
Bytes ReadPublicKey(const std::string& path);

}  // namespace gcpack
