// PasswordHash: the control panel's login password at rest. The settings
// keep "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>", a salted PBKDF2
// digest of the password trimmed and in lower case, so that letter case and
// surrounding blanks never matter and the settings file does not give the
// password away. A stored value of any other form is an old plain password
// (the shipped default "vxq" among them), compared the same way.
//
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace qgx::controlpanel {

// The text that is hashed and compared: trimmed, ASCII letters lower case.
std::string NormalizePassword(std::string_view text);

// A new stored form of password with a fresh random salt.
std::string HashPassword(std::string_view password);

// Whether stored has the form of a hash made by HashPassword, sizes
// included (else: a plain password, or a damaged hash).
bool IsPasswordHash(std::string_view stored);

// Whether password matches stored, in either form; hashes are compared in
// constant time. An empty (or blank) stored value matches nothing, not even
// an empty password. A damaged hash matches nothing, and so does one whose
// salt or digest is not of the size HashPassword writes or that names more
// than ten times the iterations HashPassword uses.
bool PasswordMatches(std::string_view password, std::string_view stored);

}  // namespace qgx::controlpanel
