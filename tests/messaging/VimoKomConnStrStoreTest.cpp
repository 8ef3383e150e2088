/*
 * Checks how TVimoKomConnStrStore splits a stored connection string into address, queue, user name
 * and password. The text may carry the plain-text marker or be enciphered with GetVimoKomStr, and
 * strings lacking an address or queue are refused. The file ends with TAddressPair built from
 * numbers and from names.
 */
#include "messaging/AddressPair.h"
#include "messaging/PwdUtils.h"
#include "messaging/VimoKomConnStrStore.h"

#include "foundation/VimoBaseExceptions.h"

#include <gtest/gtest.h>

namespace {

using K = TVimoKomConnectionStrings;

// Builds a store from one stored text and returns its four fields in order, so each case compares
// as one list.
QStringList Fields(const QString &AStored)
{
    TVimoKomConnStrStore store(AStored);
    return {store.GetServerDataString(K::acsServerAddr), store.GetServerDataString(K::acsServerQueue),
            store.GetServerDataString(K::acsServerUserName), store.GetServerDataString(K::acsServerUserPwd)};
}

TEST(VimoKomConnStrStoreTest, SplitsPlainAndEncipheredStrings)
{
    // The marker is matched without regard to case, and whitespace after it and at the ends is
    // trimmed. Spaces inside fields are kept, a missing user name and password come back empty,
    // and fields past the fourth are dropped.
    const struct {
        QString Stored;
        QStringList Expected;
    } cases[] = {
        {"okrypterat  host:1234;q.%s;u;p  ", {"host:1234", "q.%s", "u", "p"}},
        {"OkRyPtErAt\thost;q\r\n", {"host", "q", "", ""}},
        {"OKRYPTERAT a ; b ;c;d;e;f", {"a ", " b ", "c", "d"}},
        {TPwdUtils::GetVimoKomStr("stomp+ssl://h:61614;VIMOKOM.%s;anv;lösen", TCryptKind::ckCrypt),
         {"stomp+ssl://h:61614", "VIMOKOM.%s", "anv", QString::fromUtf8("lösen")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Fields(c.Stored), c.Expected) << c.Stored.toStdString();
}

TEST(VimoKomConnStrStoreTest, AStringWithoutAddressOrQueueIsRefused)
{
    // A blank or missing address or queue raises EVimoInfo, and so does an enciphered text lacking
    // an address.
    for (const char *stored : {"OKRYPTERAT   ;q;u;p", "OKRYPTERAThost; \t;u;p", "OKRYPTERAThost", "OKRYPTERAT"}) {
        try {
            TVimoKomConnStrStore store{QString::fromUtf8(stored)};
            ADD_FAILURE() << stored;
        } catch (const EVimoInfo &e) {
            EXPECT_EQ(e.Instr(), "Fel i anslutning");
            EXPECT_EQ(e.Message(), "Serverinformation saknas");
        }
    }
    const QString encipheredEmpty = TPwdUtils::GetVimoKomStr(";q", TCryptKind::ckCrypt);
    EXPECT_THROW(TVimoKomConnStrStore{encipheredEmpty}, EVimoInfo);
    try {
        TVimoKomConnStrStore store{QStringLiteral("stomp://host:1;q")};  // neither form
        ADD_FAILURE();
    } catch (const vimo::Exception &e) {
        // Text with neither form is taken as Base64 cipher, so its colon and slashes give the
        // Base64 error.
        EXPECT_EQ(e.Message(), "Invalid Base64 Character");
    }
}

TEST(AddressPairTest, AddressesAsTextsAndNumbers)
{
    // CreateFromZero2No gives from-address 0 and the number as to-address, with both systems 0.
    const IAddressPairPtr pair = TAddressPair::CreateFromZero2No(4711);
    EXPECT_EQ(pair->AddrFrom(), "0");
    EXPECT_EQ(pair->AddrTo(), "4711");
    EXPECT_EQ(pair->AddrFromNo(), 0);
    EXPECT_EQ(pair->AddrToNo(), 4711);
    EXPECT_EQ(pair->SystemFrom(), 0);
    EXPECT_EQ(pair->SystemTo(), 0);
    EXPECT_EQ(TAddressPair::CreateFromNo2Zero(12)->AddrFrom(), "12");
    const TAddressPair named("kund", "", 9, 1);
    // Named addresses are not numbers, so their numeric getters throw while the system numbers
    // stay readable.
    EXPECT_THROW(named.AddrFromNo(), vimo::Exception);
    EXPECT_THROW(named.AddrToNo(), vimo::Exception);
    EXPECT_EQ(named.SystemFrom(), 9);
}

}  // namespace
