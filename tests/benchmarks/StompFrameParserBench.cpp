// Time the STOMP frame parser takes per byte of input, at two sizes eight times apart, for the
// three inputs where it must not grow faster than the input:
// - many small frames that arrive together (one read of the socket holds hundreds of them);
// - a frame with many headers whose body arrives a byte at a time;
// - a message with many properties (each header its own name) read from its frame.
// A like time per byte at both sizes (ratio near 1) means linear work; quadratic work shows
// about 8.

#include "platform/stomp/StompFrameParser.h"
#include "platform/stomp/StompMessage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

namespace {

using vimo::stomp::StompFrameParser;

std::map<std::string, double> gBestNsPerByte;

// Runs work once per benchmark iteration and keeps its best time per byte of input under name.
template <typename Work>
void measure(benchmark::State &state, const std::string &name, qsizetype bytes, Work &&work)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        double &best = gBestNsPerByte.try_emplace(name, std::numeric_limits<double>::max()).first->second;
        best = std::min(best, s * 1e9 / double(bytes));
    }
}

QByteArray smallFrames(int count)
{
    QByteArray stream;
    for (int i = 0; i < count; ++i)
        stream += QByteArray("MESSAGE\nsubscription:sub-1\n\nbody") + '\0';
    return stream;
}

void BM_SmallFramesTogether(benchmark::State &state)
{
    const QByteArray stream = smallFrames(int(state.range(0)));
    measure(state, "together" + std::to_string(state.range(0)), stream.size(), [&] {
        StompFrameParser parser;
        parser.feed(stream);
        int frames = 0;
        while (parser.next())
            ++frames;
        benchmark::DoNotOptimize(frames);
    });
}

void BM_BodyByteByByte(benchmark::State &state)
{
    const int headers = int(state.range(0));
    QByteArray head = "MESSAGE\n";
    for (int i = 0; i < headers; ++i)
        head += "h:" + QByteArray::number(i % 10) + '\n';
    const QByteArray body(8 * headers, 'b');
    head += "content-length:" + QByteArray::number(body.size()) + "\n\n";
    measure(state, "trickle" + std::to_string(headers), head.size() + body.size() + 1, [&] {
        StompFrameParser parser;
        parser.feed(head);
        benchmark::DoNotOptimize(parser.next());
        for (const char c : body) {
            parser.feed(QByteArray(1, c));
            benchmark::DoNotOptimize(parser.next());
        }
        parser.feed(QByteArray(1, '\0'));
        benchmark::DoNotOptimize(parser.next());
    });
}

void BM_ManyProperties(benchmark::State &state)
{
    const int properties = int(state.range(0));
    vimo::stomp::StompFrame frame("MESSAGE");
    qsizetype bytes = 0;
    for (int i = 0; i < properties; ++i) {
        const QByteArray name = "p" + QByteArray::number(i);
        frame.addHeader(name, "v");
        bytes += name.size() + 3;
    }
    measure(state, "properties" + std::to_string(properties), bytes, [&] {
        benchmark::DoNotOptimize(vimo::stomp::StompMessage::fromFrame(frame, {}));
    });
}

constexpr int kFrames = 4000;
constexpr int kProperties = 4000;
constexpr int kHeaders = 1000;

BENCHMARK(BM_SmallFramesTogether)->Arg(kFrames)->Arg(8 * kFrames)->UseManualTime()->Iterations(1)
    ->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodyByteByByte)->Arg(kHeaders)->Arg(8 * kHeaders)->UseManualTime()->Iterations(1)
    ->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyProperties)->Arg(kProperties)->Arg(8 * kProperties)->UseManualTime()->Iterations(1)
    ->Repetitions(3)->Unit(benchmark::kMillisecond);

void printRatio(const char *what, const std::string &small, const std::string &large)
{
    const double a = gBestNsPerByte[small];
    const double b = gBestNsPerByte[large];
    std::printf("  %-34s %8.2f ns/byte, 8 times the input: %8.2f ns/byte (ratio %.2f)\n", what, a, b, b / a);
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nBest of 3, per byte of input:\n");
    printRatio("small frames arriving together:", "together" + std::to_string(kFrames),
               "together" + std::to_string(8 * kFrames));
    printRatio("body of a long head, byte by byte:", "trickle" + std::to_string(kHeaders),
               "trickle" + std::to_string(8 * kHeaders));
    printRatio("message of many properties:", "properties" + std::to_string(kProperties),
               "properties" + std::to_string(8 * kProperties));
    return 0;
}
