// Ed25519: detached signatures (OpenSSL) for the program packages of the
// self-update: the publisher signs a package's file list with a private key,
// every installation checks it with the public half, kept as a setting.
//
// A public key text is the Base64 of the key's DER SubjectPublicKeyInfo,
// which is the body of the PEM file that "openssl pkey -pubout" writes.
// Private keys are PEM (PKCS #8) as "openssl genpkey -algorithm ed25519"
// writes them. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace qgx {

// A fresh private key as PEM text.
std::string Ed25519GeneratePrivateKeyPem();

// The public key text of a private key. Raises qgx::Exception when the PEM
// holds no Ed25519 private key.
std::string Ed25519PublicKeyText(std::string_view privateKeyPem);

// The 64-byte signature of message. Raises qgx::Exception when the PEM holds
// no Ed25519 private key.
std::string Ed25519Sign(std::string_view privateKeyPem, std::string_view message);

// Whether the public key text reads as an Ed25519 public key.
bool Ed25519PublicKeyIsValid(std::string_view publicKeyText);

// True only when signature is a valid signature of message under the public
// key text; false for any fault (unreadable key, wrong length, mismatch).
bool Ed25519Verify(std::string_view publicKeyText, std::string_view message, std::string_view signature);

}  // namespace qgx
