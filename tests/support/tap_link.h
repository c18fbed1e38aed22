// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// A link that hands every call on to another one (the simulated amplifier, usually) and
// keeps what went by: the bytes of every write, the time-outs set. A hook sees each write
// and read just before it is passed on, on the thread that makes it, so a test can order a
// fault for exactly that call or act at exactly that moment.
#pragma once

#include "core/link/link.h"
#include "core/protocol/frames.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class TapLink : public Link
{
public:
    using Bytes = std::vector<std::uint8_t>;
    enum class Call { Write, Read };
    // `index` counts the calls of that kind since the tap was last armed, poll queries
    // (and their reads, while a query is the last write) left out.
    using Hook = std::function<void(Call call, int index, const Bytes &written)>;

    explicit TapLink(Link &inner)
        : m_inner(inner)
    {
    }

    void setHook(Hook hook)
    {
        std::lock_guard l(m_mutex);
        m_hook = std::move(hook);
    }
    // Starts counting calls for the hook from 0.
    void arm()
    {
        std::lock_guard l(m_mutex);
        m_writesSinceArm = m_readsSinceArm = 0;
        m_armed = true;
    }

    // Every write that was passed on, poll queries left out.
    std::vector<Bytes> writes() const
    {
        std::lock_guard l(m_mutex);
        return m_writes;
    }
    // The frames the amplifier was given, as it cuts the stream into frames.
    std::vector<frame::OutgoingFrameView> frames() const
    {
        std::lock_guard l(m_mutex);
        frame::OutgoingFrameParser parser;
        std::vector<frame::OutgoingFrameView> out;
        for (const Bytes &w : m_writes)
            parser.push(w, out);
        return out;
    }
    // The control and key codes among them (CommandFrames), in order.
    std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const auto &f : frames()) {
            if (!f.isBlockData && f.payload.size() == 1)
                out.push_back(f.payload[0]);
        }
        return out;
    }
    // Poll queries passed on so far.
    int queries() const
    {
        std::lock_guard l(m_mutex);
        return m_queries;
    }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> lastTimeouts() const
    {
        std::lock_guard l(m_mutex);
        return m_timeouts;
    }
    void forget()
    {
        std::lock_guard l(m_mutex);
        m_writes.clear();
    }

    FT_STATUS createDeviceInfoList(std::uint32_t &count) override
    {
        return m_inner.createDeviceInfoList(count);
    }
    FT_STATUS deviceInfoDetail(std::uint32_t index, DeviceInfo &info) override
    {
        return m_inner.deviceInfoDetail(index, info);
    }
    FT_STATUS open(int deviceIndex) override { return m_inner.open(deviceIndex); }
    FT_STATUS openBySerialNumber(const std::string &serial) override
    {
        return m_inner.openBySerialNumber(serial);
    }
    FT_STATUS close() override { return m_inner.close(); }
    bool isOpen() const override { return m_inner.isOpen(); }
    FT_STATUS minimiseLatency(std::uint32_t value) override
    {
        return m_inner.minimiseLatency(value);
    }
    FT_STATUS resetDevice() override { return m_inner.resetDevice(); }
    FT_STATUS setBaudRate(std::uint32_t baud) override { return m_inner.setBaudRate(baud); }
    FT_STATUS setDataCharacteristics(std::uint8_t w, std::uint8_t s, std::uint8_t p) override
    {
        return m_inner.setDataCharacteristics(w, s, p);
    }
    FT_STATUS setFlowControl(std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) override
    {
        return m_inner.setFlowControl(flow, xon, xoff);
    }
    FT_STATUS setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override
    {
        const FT_STATUS status = m_inner.setTimeouts(readMs, writeMs);
        if (status == FT_OK) {
            std::lock_guard l(m_mutex);
            m_timeouts = {readMs, writeMs};
        }
        return status;
    }
    FT_STATUS setDtr() override { return m_inner.setDtr(); }
    FT_STATUS clearDtr() override { return m_inner.clearDtr(); }
    FT_STATUS setRts() override { return m_inner.setRts(); }
    FT_STATUS clearRts() override { return m_inner.clearRts(); }
    FT_STATUS purge(std::uint32_t mask) override { return m_inner.purge(mask); }
    FT_STATUS write(const std::uint8_t *data, std::uint32_t count, std::uint32_t &written) override
    {
        const Bytes bytes(data, data + count);
        const bool query = bytes == kQuery;
        {
            std::lock_guard l(m_mutex);
            m_lastWasQuery = query;
        }
        if (!query)
            callHook(Call::Write, bytes);
        const FT_STATUS status = m_inner.write(data, count, written);
        if (status == FT_OK) {
            std::lock_guard l(m_mutex);
            if (query)
                ++m_queries;
            else
                m_writes.push_back(bytes);
        }
        return status;
    }
    FT_STATUS read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) override
    {
        bool query = false;
        {
            std::lock_guard l(m_mutex);
            query = m_lastWasQuery;
        }
        if (!query)
            callHook(Call::Read, {});
        if (m_noise) {
            // A line that never goes quiet: every read gets all it asked for, at once.
            std::fill(buffer, buffer + count, std::uint8_t(0xA5));
            got = count;
            m_noiseBytes += count;
            return FT_OK;
        }
        return m_inner.read(buffer, count, got);
    }
    // From now on every read brings noise instead of the amplifier's bytes.
    void setNoise(bool on) { m_noise = on; }
    std::uint64_t noiseBytes() const { return m_noiseBytes; }
    void interruptReads(bool on) override { m_inner.interruptReads(on); }
    FT_STATUS discardPendingOutput() override { return m_inner.discardPendingOutput(); }

private:
    inline static const Bytes kQuery = {0x55, 0x55, 0x55, 0x01, 0x80, 0x80};

    void callHook(Call call, const Bytes &bytes)
    {
        Hook hook;
        int index = 0;
        {
            std::lock_guard l(m_mutex);
            if (!m_armed || !m_hook)
                return;
            hook = m_hook;
            index = call == Call::Write ? m_writesSinceArm++ : m_readsSinceArm++;
        }
        hook(call, index, bytes);
    }

    Link &m_inner;
    mutable std::mutex m_mutex;
    Hook m_hook;
    bool m_armed = false;
    std::atomic<bool> m_noise{false};
    std::atomic<std::uint64_t> m_noiseBytes{0};
    bool m_lastWasQuery = false;
    int m_writesSinceArm = 0;
    int m_readsSinceArm = 0;
    int m_queries = 0;
    std::vector<Bytes> m_writes;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> m_timeouts;
};
