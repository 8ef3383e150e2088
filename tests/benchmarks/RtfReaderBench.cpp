// Reading time of the RTF reader per formatting run, into the document of a rich-text editor
// as the news window holds it and with the editor's layout of it, at two sizes of the same shape: a like time per run at both
// sizes means the reading grows linearly with the document (quadratic reading shows about 4,
// the ratio of the sizes). The smaller size is 5,000 runs or the first argument; the larger is
// four times it. Two shapes: every run in one paragraph, and the peer, the same runs
// each ending its own paragraph with \par.

#include "platform/rtf/RtfReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr int kRounds = 3;
int gSmall = 5000;  // the first argument, when given
int gLarge = 4 * gSmall;
volatile double benchmarkSink = 0;

// Runs of about 4.5 characters each, bold and plain by turns, as a news text with much
// emphasis: "{\b ab}cd " written as "\b ab\b0 cd ".
QString Document(int ARuns, bool AParagraphEach)
{
    QString body;
    body.reserve(ARuns * 12 + 64);
    body += QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}\\pard\\f0\\fs20 ");
    for (int run = 0; run < ARuns; ++run) {
        body += run % 2 ? QStringLiteral("\\b0 cd ") : QStringLiteral("\\b ab");
        if (AParagraphEach)
            body += QStringLiteral("\\par ");
    }
    body += QStringLiteral("\\par}");
    return body;
}

// Best of kRounds, in microseconds per run.
double MicrosPerRun(int ARuns, bool AParagraphEach)
{
    const QString text = Document(ARuns, AParagraphEach);
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        // The news area: a read-only editor, shown, so that it lays its document out.
        QTextEdit memo;
        memo.setReadOnly(true);
        memo.resize(581, 331);
        memo.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        vimo::RtfReader::read(text, *memo.document());
        // The editor may lay a large document out in steps from its event loop; the shown news
        // needs all of it, so all of the layout is counted.
        benchmarkSink += memo.document()->size().height();
        best = std::min(best, double(timer.nsecsElapsed()) / 1000.0 / ARuns);
        if (memo.document()->characterCount() < ARuns * 2) {
            std::fprintf(stderr, "the document lost text\n");
            std::exit(2);
        }
    }
    return best;
}

void Report(const char *AShape, bool AParagraphEach)
{
    const double small = MicrosPerRun(gSmall, AParagraphEach);
    const double large = MicrosPerRun(gLarge, AParagraphEach);
    std::printf("  %-28s %6d runs: %8.2f us/run; %6d runs: %8.2f us/run (ratio %.2f)\n", AShape,
                gSmall, small, gLarge, large, large / small);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && std::atoi(argv[1]) > 0) {
        gSmall = std::atoi(argv[1]);
        gLarge = 4 * gSmall;
    }
    std::printf("RTF reading, best of %d, per formatting run (ratio near 1: linear):\n", kRounds);
    Report("runs in one paragraph:", false);
    Report("runs each ending with \\par:", true);
    return 0;
}
