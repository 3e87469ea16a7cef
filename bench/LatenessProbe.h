#pragma once

// How late a 10 ms timer on the window's thread fires while work runs: the
// benchmarks' measure of whether the window stays live.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <vector>

class LatenessProbe
{
public:
    static constexpr int kProbeMs = 10;

    LatenessProbe()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // From Start on: work that blocks the thread before the first
            // tick counts as that tick's lateness.
            const qint64 nNow = m_clock.nsecsElapsed();
            m_lateMs.push_back(std::max(0.0, (nNow - m_nLast) / 1e6 - kProbeMs));
            m_nLast = nNow;
        });
    }
    void Start()
    {
        m_lateMs.clear();
        m_clock.start();
        m_nLast = 0;
        m_timer.start(kProbeMs);
    }
    void Stop() { m_timer.stop(); }
    double Percentile(double dShare) const
    {
        if (m_lateMs.empty())
            return 0;
        std::vector<double> sorted = m_lateMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(dShare * double(sorted.size())))];
    }
    double Max() const { return m_lateMs.empty() ? 0 : *std::max_element(m_lateMs.begin(), m_lateMs.end()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nLast = 0;
    std::vector<double> m_lateMs;
};
