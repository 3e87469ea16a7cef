#pragma once

// How late a probe timer on the GUI thread fires: whatever holds up the GUI
// thread (a statement, a loop over the site's rows) shows as lateness. The
// benchmarks that drive the main window start it around what they measure.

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

    GuiProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 nNow = m_clock.nsecsElapsed();
            m_samples.push_back({nNow / 1000000, std::max<qint64>(0, nNow - m_nLast - qint64(kProbeMs) * 1000000) / 1000});
            m_nLast = nNow;
        });
    }

    void Start()
    {
        m_samples.clear();
        m_clock.start();
        m_nLast = 0;
        m_timer.start(kProbeMs);
    }

    // Milliseconds since Start.
    qint64 Elapsed() const { return m_clock.elapsed(); }

    // Median, 99th percentile and maximum in milliseconds of the samples taken
    // between the two times (ms since Start; -1 for the end).
    QString Figures(qint64 nFromMs = 0, qint64 nToMs = -1) const
    {
        std::vector<qint64> late;
        for (const Sample& sample : m_samples)
            if (sample.nAtMs >= nFromMs && (nToMs < 0 || sample.nAtMs <= nToMs))
                late.push_back(sample.nLateUs);
        if (late.empty())
            return "no samples";
        std::sort(late.begin(), late.end());
        const auto at = [&late](double dShare) {
            return late[std::min(late.size() - 1, size_t(dShare * double(late.size())))] / 1000.0;
        };
        return QString::asprintf("median %7.1f  p99 %7.1f  max %7.1f ms (%zu samples)", at(0.5), at(0.99),
                                 late.back() / 1000.0, late.size());
    }

    // Stops and gives the figures of the whole run.
    QString Stop()
    {
        m_timer.stop();
        return Figures();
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
