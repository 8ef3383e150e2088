/*
 * Reads files kept under one resource folder, decodes them to text and splits them into lines, and
 * writes line lists to disk through vimo::unicodeToAnsi. Every resource reader goes through the
 * single ResourceBytes lookup. DecodeText and SplitLines turn its bytes into lines for the string
 * readers, while FetchAppResString skips the byte-order check. Writing converts all text before
 * the file is opened, and the header variant prepends its lines before handing over to
 * WriteStringsToFile.
 */
#include "foundation/VimoUtilObj.h"

#include "platform/codepage/Codepage.h"
#include "platform/core/Format.h"

#include <QDir>
#include <QFile>

#include <utility>

namespace {

const QString ResourceFolder = QStringLiteral(":/vimo/rcdata");

QByteArray ResourceBytes(const QString &AName)
{
    const QFileInfoList entries = QDir(ResourceFolder).entryInfoList(QDir::Files);
    for (const QFileInfo &entry : entries) {
        // A name matches either the whole file name or the name without its last extension, so
        // "init" and "INIT.sql" both find init.sql. A matching file that cannot be opened is
        // passed over and the search goes on.
        if (entry.fileName().compare(AName, Qt::CaseInsensitive) == 0
            || entry.completeBaseName().compare(AName, Qt::CaseInsensitive) == 0) {
            QFile file(entry.filePath());
            if (file.open(QIODevice::ReadOnly))
                return file.readAll();
        }
    }
    // Reached when no entry matched or when no matching entry could be opened.
    throw EResNotFound(vimo::Format("Resource %s not found", AName));
}

QString DecodeText(const QByteArray &ABytes)
{
    // With a UTF-8 mark, the three mark bytes are dropped before decoding.
    if (ABytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(ABytes.mid(3));
    // Little-endian UTF-16: the bytes after the mark are read as QChars, and the halving drops an
    // odd last byte, so 7 bytes give (7-2)/2 = 2 characters.
    if (ABytes.startsWith("\xFF\xFE"))
        return QString(reinterpret_cast<const QChar *>(ABytes.constData() + 2),
                       (ABytes.size() - 2) / 2);
    if (ABytes.startsWith("\xFE\xFF")) {
        QString text;
        // Big-endian UTF-16 is assembled one byte pair at a time, and the i + 1 bound drops an odd
        // trailing byte.
        for (qsizetype i = 2; i + 1 < ABytes.size(); i += 2)
            text += QChar(char16_t((uchar(ABytes[i]) << 8) | uchar(ABytes[i + 1])));
        return text;
    }
    // Without a mark the bytes go through vimo::ansiToUnicode.
    return vimo::ansiToUnicode(ABytes);
}

// Lines end at CR, LF or CR LF; a break at the very end does not start another line.
QStringList SplitLines(const QString &AText)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        // "a\r\nb\n\nc\r" yields "a", "b", "" and "c": the CR LF pair counts as one break, the
        // second LF closes an empty line, and the final CR starts nothing.
        lines << AText.mid(start, i - start);
        if (c == u'\r' && i + 1 < AText.size() && AText.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break forms the last line, and empty text gives an empty list.
    if (start < AText.size())
        lines << AText.mid(start);
    return lines;
}

bool NeedsQuotes(const QString &AItem)
{
    for (QChar c : AItem) {
        // Any code point up to the space counts, which covers blanks and control characters.
        if (c.unicode() <= u' ' || c == u'"' || c == u';')
            return true;
    }
    return false;
}

QString Quoted(QString AItem)
{
    // Inner quotes are doubled, so a"b becomes "a""b".
    AItem.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + AItem + QLatin1Char('"');
}

}  // namespace

QByteArray TVimoUtilObj::LoadBytesFromResource(const QString &AResourceName)
{
    return ResourceBytes(AResourceName);
}

void TVimoUtilObj::LoadStringsFromResource(const QString &resourceName, QStringList &strings)
{
    strings = SplitLines(DecodeText(ResourceBytes(resourceName)));
}

QString TVimoUtilObj::LoadStringFromResource(const QString &AResourceName)
{
    QStringList lines;
    LoadStringsFromResource(AResourceName, lines);
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TVimoUtilObj::OrderInts(int &a, int &b)
{
    // Swaps only when the pair is strictly out of order, so afterwards a <= b.
    if (b < a)
        ExchangeInts(a, b);
}

void TVimoUtilObj::ExchangeInts(int &a, int &b) { std::swap(a, b); }

QString TVimoUtilObj::FetchAppResString(const QString &AName)
{
    // No byte-order mark is looked for here; the bytes always go through the ANSI conversion.
    return vimo::ansiToUnicode(ResourceBytes(AName));
}

QString TVimoUtilObj::Stream2String(QIODevice &AStream)
{
    // Rewinds first so the whole device is read from any position, and leaves the position at the
    // end.
    AStream.seek(0);
    return vimo::ansiToUnicode(AStream.readAll());
}

QString TVimoUtilObj::GetSemiColonSepListFromStrings(const QStringList &AStrings)
{
    // A lone empty entry would join to empty text, the same as an empty list, so it becomes ""
    // instead. Empty entries among others stay bare, so ["a b", ""] gives "a b"; with a trailing
    // delimiter.
    if (AStrings.size() == 1 && AStrings.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList items;
    for (const QString &item : AStrings)
        items << (NeedsQuotes(item) ? Quoted(item) : item);
    return items.join(QLatin1Char(';'));
}

void TVimoUtilObj::WriteStringsToFile(const QStringList &AStringList, const QString &AFileName,
                                      bool ADoAppend)
{
    QByteArray bytes;
    // All lines are converted before the file is opened, so a conversion error leaves the file
    // untouched.
    for (const QString &line : AStringList)
        bytes += vimo::unicodeToAnsi(line + QStringLiteral("\r\n"));
    QFile file(AFileName);
    // Appending to a file that does not exist falls back to create-and-truncate.
    const bool append = ADoAppend && file.exists();
    if (!file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(vimo::Format("Cannot open %s: %s", AFileName, file.errorString()));
    // A short write fails the call, just as a failed flush does.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EInOutError(vimo::Format("Cannot write %s: %s", AFileName, file.errorString()));
}

void TVimoUtilObj::WriteStringsToFileWHeader(QStringList &AStrings, const QString &AFileName,
                                             const QString &AHeader)
{
    // Each insert goes to position 0, so the file shows the lines in reverse order of insertion:
    // the empty line, then the header, then the time stamp. The asterisks in the format are quoted
    // literals.
    AStrings.insert(0, QDateTime::currentDateTime().toString(
                           QStringLiteral("'** 'yyyy-MM-dd  HH:mm:ss' **'")));
    // Without a header, a row of 26 asterisks takes its place.
    AStrings.insert(0, AHeader.isEmpty() ? QString(26, QLatin1Char('*'))
                                         : vimo::Format("** %s **", AHeader));
    AStrings.insert(0, QString());
    WriteStringsToFile(AStrings, AFileName, true);
}

QString TVimoUtilObj::WrongDatumString(const QDateTime &ADate)
{
    if (!ADate.isValid())
        return QString();
    // The comparisons use the midnight that starts the current day, and "more than a week back"
    // means before the midnight seven days earlier.
    const QDateTime today = QDate::currentDate().startOfDay();
    const QString text = QStringLiteral("Angivet datum (%s) är %s");
    const QString date = ADate.toString(QStringLiteral("yyyy-MM-dd"));
    if (ADate > today)
        return vimo::Format(text, date, QStringLiteral("senare än dagens datum"));
    if (ADate < today.addDays(-7))
        return vimo::Format(text, date, QStringLiteral("äldre än en vecka"));
    return QString();
}

int IndexOfStrInArray(const QStringList &AArray, const QString &AText, bool ACaseSensitive)
{
    // Case-insensitive matching upper-cases both sides before comparing, and the lowest matching
    // index wins.
    const QString wanted = ACaseSensitive ? AText : AText.toUpper();
    for (int i = 0; i < AArray.size(); ++i) {
        if ((ACaseSensitive ? AArray[i] : AArray[i].toUpper()) == wanted)
            return i;
    }
    return -1;
}
