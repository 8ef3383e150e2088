#pragma once

#include "update/ScriptHandlingIfc.h"

#include <QByteArray>
#include <QString>

// Script packages as the maker ships them, made independently of the code under test.

// The tool's encrypted text of a script, made by the openssl command line: AES-128-CBC of the
// UTF-16LE text under PBKDF2-HMAC-SHA1 of the default pass phrase (empty salt, 2048 rounds),
// then Base64 of ciphertext followed by the IV. Failures are reported to GoogleTest.
QByteArray encipherWithOpenSsl(const QString &AText);

// The upgrade steps as a client-dataset file in its XML form (fields nr and SqlText).
QByteArray dbuStepsXml(const TDbuSteps &ASteps);
