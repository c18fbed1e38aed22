// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A link that plays back given bytes and statuses and records every call,
// for byte-exact tests of what the terminal puts on the wire.
#pragma once

#include "core/link/link.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Each recorded operation passes through RecordLocked, which logs its name, numbers the call and
// looks up the status scripted for it. A successful write moves prepared answers into m_readable,
// read drains that queue from the front, and a successful receive purge empties it. One mutex
// guards the script and the records, so a test may prepare and inspect the link while another
// thread drives it. Nothing here waits: a read with no bytes queued returns at once.
class ScriptedLink : public Link
{
public:
    using Bytes = std::vector<std::uint8_t>;

    // Bytes the amplifier answers with; they become readable when the next
    // write of a query (55 55 55 01 80 80) arrives.
    void QueueAnswer(Bytes answer)
    {
        std::lock_guard l(m_mutex);
        m_answers.push_back(std::move(answer));
    }
    // Bytes that become readable once the write with this 0-based index (counting the
    // writes that went through) has been made: the amplifier's reply to that write.
    void AnswerAfterWrite(int writeIndex, Bytes answer)
    {
        std::lock_guard l(m_mutex);
        // A second answer for the same index replaces the first; answers do not add up as they do
        // in QueueAnswer.
        m_afterWrite[writeIndex] = std::move(answer);
    }
    // Bytes readable right now (stale input from an earlier answer).
    void AddReadable(const Bytes &bytes)
    {
        std::lock_guard l(m_mutex);
        m_readable.insert(m_readable.end(), bytes.begin(), bytes.end());
    }
    // The n-th call (0-based, counted per operation name) returns `status`.
    void FailCall(const std::string &op, int index, FT_STATUS status)
    {
        std::lock_guard l(m_mutex);
        // The index counts from the link's construction, not from this call: after two reads,
        // index 2 hits the next one. `op` must be spelled exactly as the methods below pass it, or
        // the entry never matches.
        m_failures[op][index] = status;
    }
    // Every read hands out at most this many bytes.
    void SetMaxPerRead(std::size_t n)
    {
        std::lock_guard l(m_mutex);
        // With 0 every successful read returns FT_OK and no bytes, like a line that stays silent.
        m_maxPerRead = n;
    }
    // Opening fails this many times before it succeeds.
    void SetOpenFailures(int n, FT_STATUS status = FT_DEVICE_NOT_FOUND)
    {
        std::lock_guard l(m_mutex);
        // Both ways of opening use up the same counter.
        m_openFailures = n;
        m_openFailureStatus = status;
    }

    std::vector<std::string> Calls() const
    {
        std::lock_guard l(m_mutex);
        return m_calls;
    }
    std::vector<Bytes> Writes() const
    {
        std::lock_guard l(m_mutex);
        return m_writes;
    }
    int CountOf(const std::string &op) const
    {
        std::lock_guard l(m_mutex);
        // Calls that were told to fail are counted too.
        return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), op));
    }
    std::uint32_t LastPurgeMask() const
    {
        std::lock_guard l(m_mutex);
        return m_lastPurge;
    }
    bool isOpen() const override
    {
        std::lock_guard l(m_mutex);
        return m_open;
    }

    FT_STATUS createDeviceInfoList(std::uint32_t &count) override
    {
        // The count is set even when the scripted status is a failure.
        count = 1;
        return Record("createDeviceInfoList");
    }
    FT_STATUS deviceInfoDetail(std::uint32_t, DeviceInfo &info) override
    {
        info.serialNumber = "SCRIPT01";
        info.description = "scripted";
        return Record("deviceInfoDetail");
    }
    FT_STATUS open(int) override { return OpenCall("open"); }
    FT_STATUS openBySerialNumber(const std::string &serial) override
    {
        {
            // The inner scope releases the mutex before OpenCall takes it again; std::mutex is not
            // recursive, so holding it across that call would deadlock.
            std::lock_guard l(m_mutex);
            m_lastSerial = serial;
        }
        return OpenCall("openBySerialNumber");
    }
    std::string LastSerial() const
    {
        std::lock_guard l(m_mutex);
        return m_lastSerial;
    }
    FT_STATUS close() override
    {
        std::lock_guard l(m_mutex);
        // The link counts as closed even when this call is scripted to fail.
        m_open = false;
        return RecordLocked("close");
    }
    FT_STATUS minimiseLatency(std::uint32_t) override { return Record("minimiseLatency"); }
    FT_STATUS resetDevice() override { return Record("resetDevice"); }
    FT_STATUS setBaudRate(std::uint32_t) override { return Record("setBaudRate"); }
    FT_STATUS setDataCharacteristics(std::uint8_t, std::uint8_t, std::uint8_t) override
    {
        return Record("setDataCharacteristics");
    }
    FT_STATUS setFlowControl(std::uint16_t, std::uint8_t, std::uint8_t) override
    {
        return Record("setFlowControl");
    }
    FT_STATUS setTimeouts(std::uint32_t, std::uint32_t) override { return Record("setTimeouts"); }
    FT_STATUS setDtr() override { return Record("setDtr"); }
    FT_STATUS clearDtr() override { return Record("clearDtr"); }
    FT_STATUS setRts() override { return Record("setRts"); }
    FT_STATUS clearRts() override { return Record("clearRts"); }
    FT_STATUS purge(std::uint32_t mask) override
    {
        std::lock_guard l(m_mutex);
        const FT_STATUS s = RecordLocked("purge");
        m_lastPurge = mask;
        // A failed purge, or one without the receive bit, leaves stale bytes for the next read.
        if (s == FT_OK && (mask & FT_PURGE_RX))
            m_readable.clear();
        return s;
    }
    FT_STATUS write(const std::uint8_t *data, std::uint32_t count, std::uint32_t &written) override
    {
        std::lock_guard l(m_mutex);
        const FT_STATUS s = RecordLocked("write");
        written = 0;
        // A failed write appears in m_calls but not in m_writes, so the two numberings drift
        // apart: if write call 0 fails, the next write is call 1 for FailCall but index 0 for
        // AnswerAfterWrite.
        if (s != FT_OK)
            return s;
        Bytes bytes(data, data + count);
        m_writes.push_back(bytes);
        written = count;
        const Bytes query = {0x55, 0x55, 0x55, 0x01, 0x80, 0x80};
        // The write was just appended, so its index is the size less one. This reply is queued
        // ahead of any QueueAnswer reply to the same write.
        if (auto reply = m_afterWrite.find(int(m_writes.size()) - 1); reply != m_afterWrite.end())
            m_readable.insert(m_readable.end(), reply->second.begin(), reply->second.end());
        // The whole write must equal the query; a query sent together with other bytes releases
        // nothing. Each query takes one answer, oldest first.
        if (bytes == query && !m_answers.empty()) {
            m_readable.insert(m_readable.end(), m_answers.front().begin(), m_answers.front().end());
            m_answers.pop_front();
        }
        return FT_OK;
    }
    FT_STATUS read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) override
    {
        std::lock_guard l(m_mutex);
        const FT_STATUS s = RecordLocked("read");
        got = 0;
        if (s != FT_OK)
            return s;
        // With 10 bytes readable, a request for 6 and a limit of 4, this read gives 4 and leaves 6
        // for later ones.
        const std::size_t n =
            std::min({static_cast<std::size_t>(count), m_readable.size(), m_maxPerRead});
        for (std::size_t i = 0; i < n; ++i) {
            buffer[i] = m_readable.front();
            m_readable.pop_front();
        }
        got = static_cast<std::uint32_t>(n);
        return FT_OK;
    }
    FT_STATUS discardPendingOutput() override { return Record("discardPendingOutput"); }

private:
    // For callers that do not hold the mutex; those that do must use RecordLocked.
    FT_STATUS Record(const std::string &op)
    {
        std::lock_guard l(m_mutex);
        return RecordLocked(op);
    }
    FT_STATUS RecordLocked(const std::string &op)
    {
        // The first call of a name gets index 0, since the map creates its counter as zero. Failed
        // calls advance it as well.
        const int index = m_counts[op]++;
        m_calls.push_back(op);
        auto it = m_failures.find(op);
        if (it != m_failures.end()) {
            auto f = it->second.find(index);
            if (f != it->second.end())
                return f->second;
        }
        return FT_OK;
    }
    FT_STATUS OpenCall(const std::string &op)
    {
        std::lock_guard l(m_mutex);
        FT_STATUS s = RecordLocked(op);
        // After SetOpenFailures(2) two opens fail and the third succeeds. An open already failed
        // through FailCall does not use up one of them.
        if (s == FT_OK && m_openFailures > 0) {
            --m_openFailures;
            s = m_openFailureStatus;
        }
        // A failed open also marks a link that was open as closed.
        m_open = (s == FT_OK);
        return s;
    }

    // Mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::deque<Bytes> m_answers;
    std::map<int, Bytes> m_afterWrite;
    std::deque<std::uint8_t> m_readable;
    // Operation name, then call index, then the status to return.
    std::map<std::string, std::map<int, FT_STATUS>> m_failures;
    std::map<std::string, int> m_counts;
    std::vector<std::string> m_calls;
    std::vector<Bytes> m_writes;
    std::size_t m_maxPerRead = SIZE_MAX;
    std::uint32_t m_lastPurge = 0;
    int m_openFailures = 0;
    FT_STATUS m_openFailureStatus = FT_DEVICE_NOT_FOUND;
    bool m_open = false;
    std::string m_lastSerial;
};
