/*
 * Tests the package envelopes of VimoPkg. It covers how package names and descriptions follow from
 * data class names, the status texts of responses, who frees the data an envelope holds, how
 * SetPkgParams fills addressing and correlation ids, and how envelopes are written to and read
 * from JSON. Writing uses a context prepared by TVimoPkgConvert::SerialToInitialize and reading
 * one prepared by SerialFromInitialize, so dates and the other kinds take their package forms. A
 * test data class, whose destructor reports that it ran, joins the library's own data classes.
 */
#include "messaging/VimoPkg.h"
#include "messaging/VimoPkgConvert.h"

#include <gtest/gtest.h>

namespace {

// A data class of the test's own: its name has letters after the number, and it tells when it
// is freed.
class TVimoPkgDataTst42x : public TVimoPkgDataReqBase {
public:
    // The name feeds the shared helpers, so the package name "TST42" and the description come from
    // it as they do for the library's classes.
    static QString ClassName() { return QStringLiteral("TVimoPkgDataTst42x"); }
    static QString GetPkgDataName() { return PkgDataNameOfClass(ClassName()); }
    static QString GetPkgDataDescr() { return PkgDataDescrOfClass(ClassName()); }
    QString DataClassName() const override { return ClassName(); }
    ~TVimoPkgDataTst42x() override
    {
        if (Freed)
            *Freed = true;
    }
    // When set, the destructor writes true through it, so a test can see whether the data was
    // deleted.
    bool *Freed = nullptr;
};

TEST(VimoPkgTest, PackageNamesComeFromTheClassNames)
{
    // The name is the part after a leading "TVimoPkgData", upper-cased (non-ASCII letters
    // included) and ended after its digits. The base classes, the prefix not at the start, and the
    // suffix "Abcdef1" all give an empty name.
    const struct {
        QString Name, Expected;
    } cases[] = {
        {TVimoPkgDataKwd103::GetPkgDataName(), "KWD103"},
        {TVimoPkgDataAdm101::GetPkgDataName(), "ADM101"},
        {TVimoPkgDataAdm201::GetPkgDataName(), "ADM201"},
        {TVimoPkgDataBase::GetPkgDataName(), ""},
        {TVimoPkgDataReqBase::GetPkgDataName(), ""},
        {TVimoPkgDataRespBase::GetPkgDataName(), ""},
        {TVimoPkgDataTst42x::GetPkgDataName(), "TST42"},
        {PkgDataNameOfClass(QString::fromUtf8("TVimoPkgDataÅäö7")), QString::fromUtf8("ÅÄÖ7")},
        {PkgDataNameOfClass("TVimoPkgDataAbcdef1"), ""},
        {PkgDataNameOfClass("XTVimoPkgDataKwd103"), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.Name, c.Expected);
    EXPECT_EQ(TVimoPkgDataTst42x::GetPkgDataDescr(),
              QString::fromUtf8("Paketdata \"TST42\" i klassen \"TVimoPkgDataTst42x\""));
    EXPECT_EQ(TVimoPkgDataBase::GetPkgDataDescr(),
              QString::fromUtf8("Paketdata \"\" i klassen \"TVimoPkgDataBase\""));
    // Through an object of unknown class.
    const std::unique_ptr<TVimoPkgDataBase> data = std::make_unique<TVimoPkgDataKwd103>();
    EXPECT_EQ(data->DataPkgName(), "KWD103");
    EXPECT_EQ(data->DataPkgDescr(),
              QString::fromUtf8("Begäran av SPARA WEBDOWNLOAD UTFALL i server, ny version"));
}

TEST(VimoPkgTest, StatusTextsAndTheirException)
{
    EXPECT_EQ(TVimoPkgDataRespBase::GetStatusMsg(0), "OK");
    EXPECT_EQ(TVimoPkgDataRespBase::GetStatusMsg(-1), QString::fromUtf8("Ogiltigt paketinnehåll i meddelande."));
    EXPECT_EQ(TVimoPkgDataAdm201::GetStatusMsg(-2), QString::fromUtf8("Inget svar mottaget från motparten."));
    EXPECT_EQ(TVimoPkgDataRespBase::GetStatusMsg(-3), QString::fromUtf8("Allmänt systemfel har inträffat."));
    EXPECT_EQ(TVimoPkgDataRespBase::GetStatusMsg(-4), QString::fromUtf8("Funktionen är inte implementerad."));
    // A code without a text of its own gives an empty string.
    EXPECT_EQ(TVimoPkgDataRespBase::GetStatusMsg(1), "");
    try {
        // Raises an EVimoStatusException whose code and message are the status code and its text.
        TVimoPkgDataRespBase::RaiseStatusException(-4);
        FAIL();
    } catch (const EVimoStatusException &e) {
        EXPECT_EQ(e.Code(), -4);
        EXPECT_EQ(e.Message(), QString::fromUtf8("Funktionen är inte implementerad."));
    }
}

TEST(VimoPkgTest, AnEnvelopeAroundCallersDataLeavesItToTheCaller)
{
    bool freed = false;
    auto *data = new TVimoPkgDataTst42x;
    data->Freed = &freed;
    auto *pkg = new TVimoPkgReq<TVimoPkgDataTst42x>(false, data);
    EXPECT_EQ(pkg->PkgName, "TST42");
    EXPECT_EQ(pkg->Data(), data);
    EXPECT_EQ(pkg->PkgType(), TVimoPkgType::ptRequest);
    // With false, Free deletes only the envelope, so the data survives and can serve the next
    // envelope.
    TVimoPkgAny::Free(pkg, false);
    EXPECT_FALSE(freed);
    auto *owner = new TVimoPkgReq<TVimoPkgDataTst42x>(false, data);
    // With true, Free deletes the data along with the envelope, which the Freed flag shows.
    TVimoPkgAny::Free(owner, true);
    EXPECT_TRUE(freed);
    // A null package is accepted.
    TVimoPkgAny::Free(nullptr, true);

    // Made with true, the envelope makes its own data, so Data() is set.
    TVimoPkgResp<TVimoPkgDataAdm201> made(true);
    ASSERT_NE(made.Data(), nullptr);
    EXPECT_EQ(made.PkgType(), TVimoPkgType::ptResponse);
    EXPECT_EQ(TVimoPkgBase<TVimoPkgDataAdm101>(false).PkgType(), TVimoPkgType::ptBase);
    const TVimoPkgAny &any = made;
    EXPECT_EQ(any.PkgDescr(), QString::fromUtf8("Svar på begäran av PING svar från server"));
}

TEST(VimoPkgTest, AddressingFallsBackOnTheDefaultsAndAlwaysGetsACorrelationId)
{
    TVimoPkgBase<TVimoPkgDataAdm101> pkg(true);
    pkg.SystemFrom = 3;
    // Empty addresses stay empty, the given zeros overwrite the system number 3, and an empty
    // correlation id makes a new one of 38 characters in braces.
    pkg.SetPkgParams("", "", 0, 0, "");
    EXPECT_EQ(pkg.AddrFrom, "");
    EXPECT_EQ(pkg.AddrTo, "");
    EXPECT_EQ(pkg.SystemFrom, 0);
    EXPECT_EQ(pkg.SystemTo, 0);
    EXPECT_EQ(pkg.CorrelationId.size(), 38);
    EXPECT_TRUE(pkg.CorrelationId.startsWith('{') && pkg.CorrelationId.endsWith('}'));
    const QString first = pkg.CorrelationId;
    // Each call with an empty id makes a new one. A space is kept as an address, not treated as
    // empty.
    pkg.SetPkgParams(" ", "7", 9, 1, "");
    EXPECT_NE(pkg.CorrelationId, first);
    EXPECT_EQ(pkg.AddrFrom, " ");
    EXPECT_EQ(pkg.SystemFrom, 9);
    // The three-argument form takes the given id as it is.
    pkg.SetPkgParams("a", "b", "{given}");
    EXPECT_EQ(pkg.CorrelationId, "{given}");
    EXPECT_EQ(pkg.SystemFrom, 9);  // the short form leaves the system numbers

    TVimoPkgReq<TVimoPkgDataKwd103> req(true);
    req.CorrelationId = "{old}";
    // A request's earlier id is replaced when an empty one is given, and its access code starts
    // empty.
    req.SetPkgParams("0", "4711", 9, 0, "");
    EXPECT_NE(req.CorrelationId, "{old}");
    EXPECT_EQ(req.AccessCode, "");

    TVimoPkgResp<TVimoPkgDataAdm201> resp(true);
    resp.StatusCode = -3;
    // SetPkgParams on a response also resets its status to 0 and its text to "OK".
    resp.SetPkgParams("a", "b", "");
    EXPECT_EQ(resp.StatusCode, 0);
    EXPECT_EQ(resp.StatusMsg, "OK");
}

TVimoJsonCtx WritingCtx()
{
    // Registers the write forms only. The context is returned by value, so each caller gets its
    // own.
    TVimoJsonCtx ctx;
    TVimoPkgConvert::SerialToInitialize(&ctx);
    return ctx;
}

std::vector<std::string> Keys(const TVimoJson &AObject)
{
    std::vector<std::string> keys;
    // Collects the keys in iteration order, which the tests compare to check the written member
    // order.
    for (auto it = AObject.begin(); it != AObject.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(VimoPkgTest, JsonOfAnEnvelopeHasTheMembersOfItsActualClasses)
{
    TVimoPkgReq<TVimoPkgDataAdm101> ping(true);
    const TVimoJsonCtx ctx = WritingCtx();
    const TVimoPkgAny &any = ping;
    // Writing through the base reference still gives the members of the actual envelope and data
    // classes.
    const TVimoJson json = any.ToJson(&ctx);
    EXPECT_EQ(Keys(json), (std::vector<std::string>{"AccessCode", "PkgName", "AddrFrom", "AddrTo", "SystemFrom",
                                                    "SystemTo", "CorrelationId", "PkgData"}));
    EXPECT_EQ(json["PkgData"], TVimoJson::parse(R"({"PingDb":false})"));

    TVimoPkgDataKwd103 data;
    data.WebDlKomp.push_back({QString::fromUtf8("Huvudprogram å"), "8.1.2", 0, {}, {}, true, 17});
    TVimoPkgReq<TVimoPkgDataKwd103> report(false, &data);
    report.SetPkgParams("0", "4711", 9, 0, "");
    const TVimoJson body = report.ToJson(&ctx);
    EXPECT_EQ(body["SystemFrom"], 9);
    EXPECT_EQ(body["PkgName"], "KWD103");
    // An unset string member is written as empty text, and an unset date as the epoch in the
    // high-resolution form.
    EXPECT_EQ(body["PkgData"]["SessionUnr"], "");
    const TVimoJson komp = body["PkgData"]["WebDlKomp"][0];
    EXPECT_EQ(Keys(komp), (std::vector<std::string>{"Beskrivning", "Version", "Storlek", "Start", "Slut",
                                                    "Lyckades", "FileNumber"}));
    EXPECT_EQ(komp["Beskrivning"], "Huvudprogram å");
    EXPECT_EQ(komp["Start"], "1899-12-30 00:00:00.000");
    EXPECT_EQ(komp["Lyckades"], true);
    EXPECT_EQ(komp["FileNumber"], 17);

    // An envelope made with false and given no data writes PkgData as null, and a response's first
    // member is its status code.
    TVimoPkgResp<TVimoPkgDataAdm201> none(false);
    EXPECT_TRUE(none.ToJson(&ctx)["PkgData"].is_null());
    EXPECT_EQ(Keys(none.ToJson(&ctx))[0], "StatusCode");
}

// Reads a response text; false when the reading fails.
bool ReadResponse(const char *AText, TVimoPkgResp<TVimoPkgDataAdm201> &AResp)
{
    // Each call reads with a fresh context registered for reading only.
    TVimoJsonCtx ctx;
    TVimoPkgConvert::SerialFromInitialize(&ctx);
    const TVimoJson json = TVimoJson::parse(AText);
    TVimoJsonReader reader(ctx, json);
    // Only EVimoJsonRead counts as a failed reading.
    try {
        AResp.ReadFields(reader);
        return true;
    } catch (const EVimoJsonRead &) {
        return false;
    }
}

TEST(VimoPkgTest, ReadingAResponseDefaultsOnlyTheSystemNumbers)
{
    TVimoPkgResp<TVimoPkgDataAdm201> resp(false);
    // The text's PkgName is kept, an absent SystemFrom and a null SystemTo both become 0, and the
    // envelope makes and owns the data it reads.
    ASSERT_TRUE(ReadResponse(R"({"StatusCode":-4,"StatusMsg":"Nej","PkgName":"X","SystemTo":null,
        "PkgData":{"PingDb":true,"PingTime":"2020-10-13 14:05:09"}})", resp));
    EXPECT_EQ(resp.StatusCode, -4);
    EXPECT_EQ(resp.PkgName, "X");  // taken from the text, not from the class
    EXPECT_EQ(resp.SystemFrom, 0);
    EXPECT_EQ(resp.SystemTo, 0);
    ASSERT_NE(resp.Data(), nullptr);
    EXPECT_TRUE(resp.Data()->PingDb);
    EXPECT_TRUE(resp.OwnsPkgData());

    TVimoPkgResp<TVimoPkgDataAdm201> other(false);
    // A null PkgData leaves the envelope with no data.
    EXPECT_TRUE(ReadResponse(R"({"StatusCode":0,"PkgData":null})", other));
    EXPECT_EQ(other.Data(), nullptr);
    // Each of these fails the reading: a missing or non-numeric status code, a system number of
    // 256, a data object missing either member, a date with month 13, and an array in place of the
    // data object.
    const char *failing[] = {
        R"({"StatusMsg":"OK"})",
        R"({"StatusCode":"0"})",
        R"({"StatusCode":0,"SystemFrom":256})",
        R"({"StatusCode":0,"PkgData":{"PingTime":"2020-10-13 14:05:09"}})",
        R"({"StatusCode":0,"PkgData":{"PingDb":true}})",
        R"({"StatusCode":0,"PkgData":{"PingDb":true,"PingTime":"2020-13-13 14:05:09"}})",
        R"({"StatusCode":0,"PkgData":[]})",
    };
    for (const char *text : failing) {
        TVimoPkgResp<TVimoPkgDataAdm201> bad(false);
        EXPECT_FALSE(ReadResponse(text, bad)) << text;
    }
}

}  // namespace
