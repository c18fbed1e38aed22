// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The descriptor of a link's open device, used by the calls of several threads at once and
// replaced by open and close.
//
// A call runs inside use(): it holds the descriptor for its whole run, so no close or reopen
// can pull it away (or hand its number to another file) in the middle, and it is answered
// FT_INVALID_HANDLE without running when nothing is open. Open and close seize the gate:
// first they wake every call that waits on the descriptor, so that a read with a long
// time-out cannot keep a close waiting, and they turn new calls away; then they hold the gate
// alone until the seizure ends.
//
// Waking: wakeDescriptor() becomes readable while an open or close waits, for calls that
// wait in poll(); seizing() says the same to calls that wait on a condition, and the waker a
// back end sets runs with the descriptor held when a seizure starts (to shut a socket down,
// to notify a condition).
#pragma once

#include "core/link/link_status.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>

class DescriptorGate
{
public:
    DescriptorGate();
    ~DescriptorGate();

    DescriptorGate(const DescriptorGate &) = delete;
    DescriptorGate &operator=(const DescriptorGate &) = delete;

    // Open and close, holding the gate alone: the descriptor to replace, and its successor.
    class Seizure
    {
    public:
        int descriptor() const { return m_gate.m_fd; }
        void setDescriptor(int fd) { m_gate.m_fd = fd; }

    private:
        friend class DescriptorGate;
        Seizure(DescriptorGate &gate, std::unique_lock<std::shared_mutex> lock)
            : m_gate(gate)
            , m_lock(std::move(lock))
        {
        }
        DescriptorGate &m_gate;
        std::unique_lock<std::shared_mutex> m_lock;
    };

    // Runs `call(descriptor)` with the descriptor held, or answers FT_INVALID_HANDLE when
    // nothing is open or an open or close is waiting for the gate.
    template <typename Call>
    FT_STATUS use(Call &&call) const
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        if (m_fd < 0 || m_seizing > 0)
            return FT_INVALID_HANDLE;
        return call(m_fd);
    }

    // Wakes the calls in progress, waits until they have ended and holds the gate alone.
    Seizure seize();

    bool isOpen() const;
    // An open or close is waiting: a call that waits ends at once.
    bool seizing() const { return m_seizing > 0; }
    // Readable while an open or close is waiting; -1 when it could not be made (descriptors
    // exhausted), and then a call waiting in poll() ends at its time-out.
    int wakeDescriptor() const { return m_wakeFd; }
    // Set before the first open; runs at the start of every seizure.
    void setWaker(std::function<void(int descriptor)> waker) { m_waker = std::move(waker); }

private:
    mutable std::shared_mutex m_lock;
    int m_fd = -1; // changes only under the seizure
    std::atomic<int> m_seizing{0};
    int m_wakeFd = -1; // eventfd, lives as long as the gate
    std::function<void(int)> m_waker;
};
