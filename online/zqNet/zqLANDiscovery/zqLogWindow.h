#pragma once
// Log lines for events anyone on the network can cause, bounded per window: the first event of
// a window is logged in full, the rest are only counted, and a window of more than one event is
// summed up in one line when it ends. One window for all senders, since a sender is easy to forge.
#include <cstdint>

class zqLogWindow
{
public:
    static constexpr uint64_t kDefaultMicroseconds = 10000000;
    explicit zqLogWindow(uint64_t lengthMicroseconds = kDefaultMicroseconds) : m_length(lengthMicroseconds) {}

    // Counts an event; true for the first of a window, which the caller logs in full.
    bool note(uint64_t now)
    {
        if (m_count++ > 0)
            return false;
        m_since = now;
        return true;
    }
    // A window is open and its time is over, or the clock went back behind its start (the
    // caller then ends it).
    bool isOver(uint64_t now) const { return m_count > 0 && (now < m_since || now - m_since >= m_length); }
    // Closes the open window. Answers its whole count when there is something to sum up (more
    // than one event), else 0; *seconds is how long it was open (0 when the clock went back).
    uint64_t end(uint64_t now, double* seconds)
    {
        const uint64_t count = m_count > 1 ? m_count : 0;
        *seconds = m_count > 0 && now > m_since ? double(now - m_since) / 1000000.0 : 0.0;
        m_count = 0;
        return count;
    }

private:
    uint64_t m_length;
    uint64_t m_count = 0; // events since the first of the open window (0: none open)
    uint64_t m_since = 0;
};
