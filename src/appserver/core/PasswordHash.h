#pragma once
#include "AppServerCoreExport.h"
#include <QByteArray>
#include <QString>

namespace appserver {

// How much work an argon2id hash costs. Interactive (libsodium's: 2 passes
// over 64 MiB) for the passwords people choose. GeneratedSecret for a
// password the system drew itself, 144 random bits as randomPassword makes
// (the demo's): no guessing to slow down, so one pass over 1 MiB, under a
// millisecond. Minimal is for test fixtures only.
enum class HashCost { Interactive, GeneratedSecret, Minimal };

// argon2id in libsodium's self-describing text form.
APPSERVER_CORE_EXPORT QString hashPassword(const QString& password, HashCost cost = HashCost::Interactive);
// false also for a text that is no argon2 hash as libsodium writes them
// (see readArgon2Hash), or one that asks more than libsodium's dearest
// presets; std::bad_alloc when the check cannot take the memory it needs.
APPSERVER_CORE_EXPORT bool verifyPassword(const QString& hash, const QString& password);

// A keyed digest (key random per process) that lets a session recognise its
// own password later without keeping it.
QByteArray passwordDigest(const QString& password);
bool sameDigest(const QByteArray& a, const QByteArray& b);

APPSERVER_CORE_EXPORT QString randomToken(int bytes = 32);   // hexadecimal
APPSERVER_CORE_EXPORT QString randomPassword();   // 24 URL-safe characters

}   // namespace appserver
