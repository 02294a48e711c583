#pragma once
#include "LoginContext.h"

// The last login the dialog got accepted, kept for the account of the
// system that ran the host (QSettings: its vemora.conf), so that the next
// dialog asks only for the password: protocol, alias or server, user and
// company. Never the password, nor the extra parameters of a start.
namespace lastLogin {

// What was kept, or a fresh login when nothing usable was; a value that
// could not come from the dialog is left at its default.
LoginContext load();
void save(const LoginContext& login);

}   // namespace lastLogin
