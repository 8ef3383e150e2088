// Time per batch of the script runner against its peer, the bare ODBC execution of the same
// batches on the same connection (SQLite through ODBC, inside one transaction so that the disk
// does not dominate). Also the splitting alone at 50,000 and 400,000 batches: a like time per
// batch at both sizes means splitting grows linearly (quadratic splitting would show about 8).

#include "update/MsSqlScriptRunnerDM.h"

#include "platform/odbc/OdbcConnection.h"
#include "platform/sqlscript/SqlScript.h"
#include "tests/support/FakeMsSqlExDm.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <map>

namespace {

// The size the two execution benchmarks run and divide by; the split benchmark also runs eight
// times this (400,000), so a linear splitter shows a ratio near 1 and a quadratic one about 8.
constexpr int kBatches = 50000;

// Data module whose connection is one ODBC connection set up for SQLite on the given file;
// GetConnection returns that same shared connection each time, so the runner and the bare loop
// work on one connection.
class SqliteDm : public vimo::FakeMsSqlExDm {
public:
    explicit SqliteDm(const QString &file)
    {
        FConnection->params().setValue(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
        FConnection->params().setValue(QStringLiteral("Database"), file);
    }
    vimo::DbConnectionPtr GetConnection() override { return FConnection; }

private:
    std::shared_ptr<vimo::OdbcConnection> FConnection = std::make_shared<vimo::OdbcConnection>();
};

// Each batch is one INSERT followed by a GO line, with CRLF endings; '&1' is the argument
// placeholder. For i = 7 the text added is "INSERT INTO t(n, s) VALUES(7, '&1')\r\nGO\r\n".
QString makeScript(int batches)
{
    QString script;
    for (int i = 0; i < batches; ++i)
        script += QStringLiteral("INSERT INTO t(n, s) VALUES(%1, '&1')\r\nGO\r\n").arg(i);
    return script;
}

// Members start in declaration order, and each needs the one before it: the folder before the file
// named in it, the module before the runner and the connection, the script before the constructor
// splits it.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<SqliteDm> dm = std::make_shared<SqliteDm>(dir.filePath(QStringLiteral("bench.db")));
    TMsSqlScriptRunnerDM runner{dm, QString()};
    vimo::DbConnection &connection = *dm->GetConnection();
    QString script = makeScript(kBatches);
    QStringList batches;

    // The bare path gets its batches split and substituted here, outside any timing, while the
    // runner does splitting and substitution inside its timed call; the overhead printed by main
    // includes that work.
    Fixture()
    {
        connection.execute(QStringLiteral("CREATE TABLE t(n INTEGER, s TEXT)"));
        const QStringList lines = vimo::SqlScript::splitLines(script);
        for (const QString &batch : vimo::SqlScript::splitBatches(lines, QStringLiteral("GO")))
            batches.append(vimo::SqlScript::substituteArguments(batch, {QStringLiteral("x")}));
    }
};

// Built once on first use, inside the first benchmark and so after QApplication exists; both
// execution benchmarks share it, so the table is created only once.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Best nanoseconds per batch under each name; main reads it after every benchmark has run.
std::map<std::string, double> gBestNsPerBatch;

void note(const char *name, double seconds, int batches)
{
    const double ns = seconds * 1e9 / batches;
    // try_emplace seeds the maximum only the first time a name is seen, so min keeps the lowest
    // value over all repetitions.
    auto &best = gBestNsPerBatch.try_emplace(name, std::numeric_limits<double>::max()).first->second;
    best = std::min(best, ns);
}

template <typename Work>
double timed(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BareOdbc(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // Begin and rollback stay outside the timed lambda; the rollback empties the table, so
        // every repetition inserts into an empty table.
        f.connection.beginTransaction();
        const double s = timed([&] {
            for (const QString &batch : f.batches)
                f.connection.execute(batch);
        });
        f.connection.rollback();
        state.SetIterationTime(s);
        note("bare", s, kBatches);
    }
}

void BM_ScriptRunner(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        f.runner.ClearLoggings();
        f.connection.beginTransaction();
        const double s = timed([&] { f.runner.ExecuteFromString(f.script, {QStringLiteral("x")}); });
        f.connection.rollback();
        // The error string is read after the rollback, from this run's execution.
        if (!f.runner.GetScriptErrorString().isEmpty())
            state.SkipWithError("the script failed");
        state.SetIterationTime(s);
        note("runner", s, kBatches);
    }
}

void BM_SplitOnly(benchmark::State &state)
{
    // Either 50,000 or 400,000, from the two Arg values of the registration.
    const int batches = int(state.range(0));
    const QString script = makeScript(batches);
    for (auto _ : state) {
        const double s = timed([&] {
            const QStringList parts = vimo::SqlScript::splitBatches(vimo::SqlScript::splitLines(script),
                                                                   QStringLiteral("GO"));
            benchmark::DoNotOptimize(parts.size());
        });
        state.SetIterationTime(s);
        // Any size other than kBatches is recorded as split400k.
        note(batches == kBatches ? "split50k" : "split400k", s, batches);
    }
}

// With manual time only the steady_clock span set by SetIterationTime counts; one iteration per
// repetition and three repetitions, of which note keeps the best.
BENCHMARK(BM_BareOdbc)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptRunner)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitOnly)->Arg(kBatches)->Arg(8 * kBatches)->UseManualTime()->Iterations(1)->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Both values are best nanoseconds per batch, so the ratio and the difference compare the
    // runner with the bare execution of the same 50,000 inserts.
    const double bare = gBestNsPerBatch["bare"];
    const double runner = gBestNsPerBatch["runner"];
    std::printf("\n%d batches, best of 3, per batch:\n", kBatches);
    std::printf("  bare ODBC execution (peer): %8.0f ns\n", bare);
    std::printf("  script runner:              %8.0f ns  (ratio to peer %.2f, overhead %.0f ns)\n",
                runner, runner / bare, runner - bare);
    std::printf("  splitting only, 50k batches:  %6.0f ns; 400k batches: %6.0f ns (ratio %.2f)\n",
                gBestNsPerBatch["split50k"], gBestNsPerBatch["split400k"],
                gBestNsPerBatch["split400k"] / gBestNsPerBatch["split50k"]);
    return 0;
}
