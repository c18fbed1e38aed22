// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/link/descriptor_gate.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

DescriptorGate::DescriptorGate()
    : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

DescriptorGate::~DescriptorGate()
{
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

DescriptorGate::Seizure DescriptorGate::seize()
{
    ++m_seizing;
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_waker) {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        m_waker(m_fd);
    }
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // Every call that could wait has ended; a second seizure still waiting keeps new calls
    // out through m_seizing.
    if (m_wakeFd >= 0) {
        std::uint64_t value = 0;
        [[maybe_unused]] const auto n = ::read(m_wakeFd, &value, sizeof value);
    }
    --m_seizing;
    return Seizure(*this, std::move(lock));
}

bool DescriptorGate::isOpen() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_fd >= 0;
}
