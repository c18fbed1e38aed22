// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The USB link to one amplifier, shaped after the D2XX calls the terminal makes.
//
// One Link object is the driver plus at most one open device: after open or
// openBySerialNumber succeeds, every call other than the device list and the
// opening calls works on that device ("the handle"). Every call returns a D2XX
// status; 0 is success. A call on the handle while nothing is open reports
// FT_INVALID_HANDLE, whether or not the back end has that operation.
//
// A back end must offer open, close, isOpen and the data calls purge, write
// and read. The rest it may leave out, and then:
// - the device list and opening by serial number report FT_NOT_SUPPORTED: such
//   a back end is reached through open alone;
// - line settings and modem lines report FT_NOT_SUPPORTED, and the connect
//   procedure fails on it. That is meant: the amplifier understands one speed
//   and format and is switched on by a pulse on its modem lines, and a back end
//   that only pretended to set them would show a connection that cannot answer;
// - minimiseLatency, resetDevice and discardPendingOutput succeed and
//   interruptReads does nothing: they only tune or tidy the back end's own
//   timers and buffers, and one without such has nothing to do.
//
// Threads: one thread may write (key frames, from the UI thread) while another
// reads, purges or writes (the poll worker). Back ends serialise writes so that
// frames from the two threads never interleave. Opening, closing and line
// configuration are done while no other thread uses the link.
#pragma once

#include "core/link/link_status.h"

#include <cstdint>
#include <string>

struct DeviceInfo {
    std::uint32_t flags = 0;
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    std::uint32_t location = 0;
    std::string serialNumber; // at most 15 characters as the driver reports it
    std::string description;
};

class Link
{
public:
    virtual ~Link() = default;

    // Device list.
    virtual FT_STATUS createDeviceInfoList(std::uint32_t &count)
    {
        count = 0;
        return FT_NOT_SUPPORTED;
    }
    virtual FT_STATUS deviceInfoDetail(std::uint32_t /*index*/, DeviceInfo & /*info*/)
    {
        return FT_NOT_SUPPORTED;
    }

    // Opening and closing.
    virtual FT_STATUS open(int deviceIndex) = 0;
    virtual FT_STATUS openBySerialNumber(const std::string & /*serialNumber*/)
    {
        return FT_NOT_SUPPORTED;
    }
    virtual FT_STATUS close() = 0;
    virtual bool isOpen() const = 0;

    // Configuration.
    // Operation A, called with 10000 right after opening: here it minimises
    // the bridge's latency timer, which otherwise adds up to 16 ms per answer.
    virtual FT_STATUS minimiseLatency(std::uint32_t /*value*/) { return onHandle(FT_OK); }
    virtual FT_STATUS resetDevice() { return onHandle(FT_OK); }
    virtual FT_STATUS setBaudRate(std::uint32_t /*baud*/) { return onHandle(FT_NOT_SUPPORTED); }
    virtual FT_STATUS setDataCharacteristics(std::uint8_t /*wordLength*/, std::uint8_t /*stopBits*/,
                                             std::uint8_t /*parity*/)
    {
        return onHandle(FT_NOT_SUPPORTED);
    }
    virtual FT_STATUS setFlowControl(std::uint16_t /*flow*/, std::uint8_t /*xon*/,
                                     std::uint8_t /*xoff*/)
    {
        return onHandle(FT_NOT_SUPPORTED);
    }
    virtual FT_STATUS setTimeouts(std::uint32_t /*readMs*/, std::uint32_t /*writeMs*/)
    {
        return onHandle(FT_NOT_SUPPORTED);
    }

    // Modem lines.
    virtual FT_STATUS setDtr() { return onHandle(FT_NOT_SUPPORTED); }
    virtual FT_STATUS clearDtr() { return onHandle(FT_NOT_SUPPORTED); }
    virtual FT_STATUS setRts() { return onHandle(FT_NOT_SUPPORTED); }
    virtual FT_STATUS clearRts() { return onHandle(FT_NOT_SUPPORTED); }

    // Data. read waits until `count` bytes have arrived or the read time-out
    // has passed, and reports how many arrived (possibly 0) with status FT_OK.
    // write likewise waits for the whole count or the write time-out.
    virtual FT_STATUS purge(std::uint32_t mask) = 0;
    virtual FT_STATUS write(const std::uint8_t *data, std::uint32_t count,
                            std::uint32_t &written) = 0;
    virtual FT_STATUS read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) = 0;

    // While on, a read in progress and every later read return at once with
    // what has arrived, so a worker that is being stopped does not wait out
    // its read time-out (and keep the window waiting with it). Any thread.
    // A back end whose reads never wait has nothing to cut short.
    virtual void interruptReads(bool /*on*/) {}

    // Operation B, called on a broken link before closing: lets any pending
    // output go (its status is of no account).
    virtual FT_STATUS discardPendingOutput() { return onHandle(FT_OK); }

private:
    FT_STATUS onHandle(FT_STATUS status) const { return isOpen() ? status : FT_INVALID_HANDLE; }
};
