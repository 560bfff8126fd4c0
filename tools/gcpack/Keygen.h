// `gcpack keygen`: an Ed25519 key pair for signing update tables.
//
// Key files are text: the key in lowercase hexadecimal and a line end. The secret key file
// holds libsodium's 64-byte secret key (seed and public key) and is written with mode 0600;
// the public key file holds the 32-byte public key and is what a client is configured with.
//
// `gcpack release` needs no key of its own: without --secret-key it signs with the default
// key, $XDG_CONFIG_HOME/gcpack/release.sk (or ~/.config/gcpack/release.sk), made on first use
// in a folder of mode 0700 and reused after, so that every release a developer makes is
// checked by the same public key.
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

// Where the default signing key lives; throws when there is no home folder to put it in.
std::string DefaultSecretKeyPath();
// The default key's secret, made first when the file is missing (created then says so).
// Refuses a key file that others may read or write, as ssh does.
Bytes UseDefaultSecretKey(const std::string& path, bool& created);

}  // namespace gcpack
