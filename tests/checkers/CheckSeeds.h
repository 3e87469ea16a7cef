#pragma once

// The one seed convention of the checkers. A checker runs a fixed set of seeds
// every time (every seed that once failed stays in it); ORVO_CHECK_SEEDS=N runs
// N more, from ORVO_CHECK_FIRST_SEED on (default 1000); ORVO_CHECK_SEED=S runs
// seed S alone, to replay a failure. ORVO_CHECK_SHARD=i/n keeps every n-th seed
// from the i-th on (counted from 0), so CI can run a slow checker's seeds as
// several tests side by side. A failure names its seed and its steps, cut down
// to as few as still fail.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>

namespace CheckSeeds {

// This process's shard as {i, n} (ORVO_CHECK_SHARD=i/n); {0, 1} when none is
// set or the setting is not one.
inline std::pair<int, int> Shard()
{
    const QStringList shard = qEnvironmentVariable("ORVO_CHECK_SHARD").split(QLatin1Char('/'));
    bool bShard = shard.size() == 2;
    const int nShard = bShard ? shard[0].toInt(&bShard) : 0;
    const int nShards = bShard ? shard[1].toInt(&bShard) : 1;
    if (!bShard || nShards < 2 || nShard < 0 || nShard >= nShards)
        return {0, 1};
    return {nShard, nShards};
}

// Whether the nIndex-th fixed row of steps of a test function (counted from
// 0 in the order the rows run) is this shard's: the rows are shared among
// the shards as the seeds are, so that each runs once however many shards
// run side by side.
inline bool RowInShard(int nIndex)
{
    const auto [nShard, nShards] = Shard();
    return nIndex % nShards == nShard;
}

inline QList<quint64> Seeds(std::initializer_list<quint64> fixed)
{
    bool bOne = false;
    const quint64 nOne = qEnvironmentVariable("ORVO_CHECK_SEED").toULongLong(&bOne);
    if (bOne)
        return {nOne};
    QList<quint64> seeds(fixed);
    const int nMore = qEnvironmentVariableIntValue("ORVO_CHECK_SEEDS");
    bool bFirst = false;
    quint64 nFirst = qEnvironmentVariable("ORVO_CHECK_FIRST_SEED").toULongLong(&bFirst);
    if (!bFirst)
        nFirst = 1000;
    for (int i = 0; i < nMore; ++i)
        seeds.append(nFirst + quint64(i));
    const auto [nShard, nShards] = Shard();
    if (nShards < 2)
        return seeds;
    QList<quint64> mine;
    for (qsizetype i = nShard; i < seeds.size(); i += nShards)
        mine.append(seeds[i]);
    return mine;
}

// The test library gives one test function five minutes; a checker that runs
// all its seeds in one function outlasts that once ORVO_CHECK_SEEDS adds many.
// Called before the test library starts (Q_CONSTRUCTOR_FUNCTION): unless
// QTEST_FUNCTION_TIMEOUT is set, a function gets five minutes more than
// nMsPerSeed for every seed added to this shard's share and for the replays of
// cutting a failing seed down (nReplays), so that a failure is still reported.
inline void AllowTimeForSeeds(int nMsPerSeed, int nReplays)
{
    if (qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT") || qEnvironmentVariableIsSet("ORVO_CHECK_SEED"))
        return;
    const int nMore = qEnvironmentVariableIntValue("ORVO_CHECK_SEEDS");
    if (nMore <= 0)
        return;
    const int nShards = Shard().second;
    const qint64 nMs = 5 * 60 * 1000 + qint64(nMore / nShards + 1 + nReplays) * nMsPerSeed;
    qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(std::min<qint64>(nMs, std::numeric_limits<int>::max())));
}

// The data rows of a seeded test function: a column "seed" and a row per seed.
// A shard that draws none of the fixed seeds gets one row of seed 0, which the
// test skips (SkipNoSeed): a test function without rows is an error.
inline void AddSeedRows(std::initializer_list<quint64> fixed)
{
    QTest::addColumn<quint64>("seed");
    const QList<quint64> seeds = Seeds(fixed);
    for (const quint64 nSeed : seeds)
        QTest::addRow("seed %llu", static_cast<unsigned long long>(nSeed)) << nSeed;
    if (seeds.isEmpty())
        QTest::addRow("no seed in this shard") << quint64(0);
}

// Cuts a failing list of steps down: drops ever smaller runs of steps while the
// rest still fails. `fails` replays a list from a fresh start and says whether
// it still fails. Bounded by `nMaxReplays` so a slow checker stays bounded.
template <class Step>
QList<Step> Shrink(QList<Step> steps, const std::function<bool(const QList<Step>&)>& fails, int nMaxReplays = 200)
{
    int nReplays = 0;
    for (qsizetype nChunk = steps.size() / 2; nChunk >= 1 && nReplays < nMaxReplays; nChunk /= 2) {
        bool bCut = true;
        while (bCut && nReplays < nMaxReplays) {
            bCut = false;
            for (qsizetype nAt = 0; nAt + nChunk <= steps.size() && nReplays < nMaxReplays;) {
                QList<Step> shorter = steps;
                shorter.remove(nAt, nChunk);
                ++nReplays;
                if (fails(shorter)) {
                    steps = shorter;
                    bCut = true;
                } else {
                    nAt += nChunk;
                }
            }
        }
    }
    return steps;
}

// What a failing seed prints: the seed, how to replay it, and its steps.
inline QString Report(quint64 nSeed, const QStringList& steps, const QString& strWhat)
{
    QString strText = QStringLiteral("seed %1 failed (replay: ORVO_CHECK_SEED=%1): %2\nsteps (%3):")
                          .arg(nSeed)
                          .arg(strWhat)
                          .arg(steps.size());
    for (int i = 0; i < steps.size(); ++i)
        strText += QStringLiteral("\n  %1. %2").arg(i + 1).arg(steps.at(i));
    return strText;
}

// Runs a seed's steps from a fresh start (run gives the first broken promise,
// "" when none); on a failure the steps are cut down to as few as still fail
// and the report (Report) is given, else "". A step says itself by Text().
template <class Step>
QString RunAndReport(quint64 nSeed, const QList<Step>& steps, const std::function<QString(const QList<Step>&)>& run,
                     int nMaxReplays = 40)
{
    if (run(steps).isEmpty())
        return QString();
    const QList<Step> shortest =
        Shrink<Step>(steps, [&run](const QList<Step>& tried) { return !run(tried).isEmpty(); }, nMaxReplays);
    QStringList texts;
    for (const Step& step : shortest)
        texts << step.Text();
    return Report(nSeed, texts, run(shortest));
}

}  // namespace CheckSeeds
