#pragma once

#include <QString>

#include <array>
#include <memory>

// The four fields of a message-server connection string, in their order in the string.
enum class TVimoKomConnectionStrings { acsServerAddr, acsServerQueue, acsServerUserName, acsServerUserPwd };

class IVimoKomConnStrStore {
public:
    virtual ~IVimoKomConnStrStore() = default;
    virtual QString GetServerDataString(TVimoKomConnectionStrings AIndex) const = 0;
};

using IVimoKomConnStrStorePtr = std::shared_ptr<IVimoKomConnStrStore>;

// A stored connection string, deciphered and split: "server address;queue-name template with
// %s;user name;password". The stored form is the string cipher's text under the message
// server's pass phrase, or "OKRYPTERAT" (any case) followed by the plain text.
class TVimoKomConnStrStore : public IVimoKomConnStrStore {
public:
    // Raises "Fel i anslutning"/"Serverinformation saknas" without server address or queue
    // template, and the cipher's error for a text that is neither form.
    explicit TVimoKomConnStrStore(const QString &ACryptedStr);

    QString GetServerDataString(TVimoKomConnectionStrings AIndex) const override;

private:
    std::array<QString, 4> FStrs;
};
