#pragma once

// How late a probe timer on the GUI thread fires: whatever holds up the GUI
// thread (a statement, a loop over the site's rows) shows as lateness. Every
// benchmark that watches the window's thread starts one around what it
// measures and prints its figures through Text, so that all of them read
// alike: median, 99th percentile and maximum, beside the goal where there is
// one.

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <vector>

class GuiProbe
{
public:
    // The probe's period; its lateness is how long the GUI thread kept it waiting.
    static constexpr int kProbeMs = 10;

    struct Figures
    {
        double dMedianMs = 0;
        double dP99Ms = 0;
        double dMaxMs = 0;
        size_t nSamples = 0;
    };

    GuiProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // From Start on: work that blocks the thread before the first
            // tick counts as that tick's lateness.
            const qint64 nNow = m_clock.nsecsElapsed();
            m_samples.push_back({nNow / 1000000, std::max<qint64>(0, nNow - m_nLast - qint64(kProbeMs) * 1000000) / 1000});
            m_nLast = nNow;
        });
    }

    // Starts a new run; the samples of an earlier one are dropped.
    void Start()
    {
        m_samples.clear();
        m_clock.start();
        m_nLast = 0;
        m_timer.start(kProbeMs);
    }

    // Stops and gives the figures of the whole run.
    Figures Stop()
    {
        m_timer.stop();
        return Window();
    }

    // Milliseconds since Start.
    qint64 Elapsed() const { return m_clock.elapsed(); }

    // The figures of the samples taken between the two times (ms since Start;
    // -1 for the end).
    Figures Window(qint64 nFromMs = 0, qint64 nToMs = -1) const
    {
        std::vector<qint64> late;
        for (const Sample& sample : m_samples)
            if (sample.nAtMs >= nFromMs && (nToMs < 0 || sample.nAtMs <= nToMs))
                late.push_back(sample.nLateUs);
        Figures figures;
        figures.nSamples = late.size();
        if (late.empty())
            return figures;
        std::sort(late.begin(), late.end());
        const auto at = [&late](double dShare) {
            return late[std::min(late.size() - 1, size_t(dShare * double(late.size())))] / 1000.0;
        };
        figures.dMedianMs = at(0.5);
        figures.dP99Ms = at(0.99);
        figures.dMaxMs = late.back() / 1000.0;
        return figures;
    }

    // Whether the 99th percentile keeps the goal (ms); a run without samples
    // keeps none.
    static bool Meets(const Figures& figures, double dGoalP99Ms)
    {
        return figures.nSamples > 0 && figures.dP99Ms < dGoalP99Ms;
    }

    // One line of figures; with a goal (ms, above 0) it says whether the 99th
    // percentile keeps it.
    static QString Text(const Figures& figures, double dGoalP99Ms = 0)
    {
        QString strText = figures.nSamples == 0
                              ? QStringLiteral("no samples")
                              : QString::asprintf("median %7.1f  p99 %7.1f  max %7.1f ms (%zu samples)",
                                                  figures.dMedianMs, figures.dP99Ms, figures.dMaxMs, figures.nSamples);
        if (dGoalP99Ms > 0)
            strText += QString::asprintf("   goal p99 < %.0f ms: %s", dGoalP99Ms,
                                         Meets(figures, dGoalP99Ms) ? "met" : "MISSED");
        return strText;
    }

private:
    struct Sample
    {
        qint64 nAtMs;
        qint64 nLateUs;
    };
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nLast = 0;
    std::vector<Sample> m_samples;
};
