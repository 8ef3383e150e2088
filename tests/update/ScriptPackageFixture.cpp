/*
 * Builds the inputs of the script-package tests without using the code under test.
 * encipherWithOpenSsl pipes a script's UTF-16 text through the openssl command line and
 * Base64-encodes the ciphertext with the IV after it. dbuStepsXml writes upgrade steps as a
 * client-dataset XML packet, and each SqlText value is escaped by xmlAttribute.
 */
#include "tests/update/ScriptPackageFixture.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString kDefaultPassPhrase =
    QStringLiteral("Kq7#mZt2!vLw9(Rb4%yPn8,Hc6/Jd3&Gs5*Xf1@Tk0)Wm2Qa7Zr4Ev9Bn6Lp3x");

// An attribute value: line breaks as character references, or XML would fold them to blanks.
QString xmlAttribute(const QString &AText)
{
    QString out;
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        // Tab, CR and LF become numeric references because attribute-value normalisation would
        // turn each of them into a space. '&', '<' and '"' must be escaped inside a double-quoted
        // attribute, and '>' is escaped as well.
        case '\r': out += QStringLiteral("&#13;"); break;
        case '\n': out += QStringLiteral("&#10;"); break;
        case '\t': out += QStringLiteral("&#9;"); break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

QByteArray encipherWithOpenSsl(const QString &AText)
{
    const QByteArray iv = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-pbkdf2"),
             QStringLiteral("-iter"), QStringLiteral("2048"), QStringLiteral("-md"), QStringLiteral("sha1"),
             QStringLiteral("-nosalt"), QStringLiteral("-pass"), QStringLiteral("pass:") + kDefaultPassPhrase,
             QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())});
    // The bytes are the QString's UTF-16 code units as they lie in memory, which is little-endian
    // on x86 and ARM hosts. size()*2 counts bytes, so a three-character text sends 6 bytes.
    p.write(QByteArray(reinterpret_cast<const char *>(AText.utf16()), AText.size() * 2));
    p.closeWriteChannel();
    // These are EXPECT checks, not ASSERT checks: a failure is recorded but the function still
    // returns whatever output there is.
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The IV is appended after the ciphertext before Base64 encoding, giving the layout the header
    // describes.
    return (p.readAllStandardOutput() + iv).toBase64();
}

QByteArray dbuStepsXml(const TDbuSteps &ASteps)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"nr\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"SqlText\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\" WIDTH=\"1\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>");
    for (const TDbuStep &step : ASteps)
        xml += QStringLiteral("<ROW nr=\"%1\" SqlText=\"%2\"/>").arg(step.nr).arg(xmlAttribute(step.SqlText));
    xml += QStringLiteral("</ROWDATA></DATAPACKET>");
    return xml.toUtf8();
}
