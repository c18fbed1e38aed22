// The USB link to one amplifier, shaped after the D2XX calls the terminal makes.
//
// One Link object is the driver plus at most one open device: after FT_Open or
// FT_OpenEx succeeds, every other call works on that device ("the handle").
// Every call returns a D2XX status; 0 is success.
//
// Threads: one thread may write (key frames, from the UI thread) while another
// reads, purges or writes (the poll worker). Back ends serialise writes so that
// frames from the two threads never interleave. Opening, closing and line
// configuration are done while no other thread uses the link.
#pragma once

#include "ft_types.h"

#include <cstdint>
#include <memory>
#include <string>

struct FtDeviceInfo {
    std::uint32_t flags = 0;
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    std::uint32_t location = 0;
    std::string serialNumber;   // at most 15 characters as the driver reports it
    std::string description;
};

class Link {
public:
    virtual ~Link() = default;

    // Device list.
    virtual FT_STATUS FT_CreateDeviceInfoList(std::uint32_t &count) = 0;
    virtual FT_STATUS FT_GetDeviceInfoDetail(std::uint32_t index, FtDeviceInfo &info) = 0;

    // Opening and closing.
    virtual FT_STATUS FT_Open(int deviceIndex) = 0;
    virtual FT_STATUS FT_OpenEx(const std::string &serialNumber) = 0;
    virtual FT_STATUS FT_Close() = 0;
    virtual bool IsOpen() const = 0;

    // Configuration.
    // Operation A, called with 10000 right after opening: here it minimises
    // the bridge's latency timer, which otherwise adds up to 16 ms per answer.
    virtual FT_STATUS OperationA(std::uint32_t value) = 0;
    virtual FT_STATUS FT_ResetDevice() = 0;
    virtual FT_STATUS FT_SetBaudRate(std::uint32_t baud) = 0;
    virtual FT_STATUS FT_SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                                std::uint8_t parity) = 0;
    virtual FT_STATUS FT_SetFlowControl(std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) = 0;
    virtual FT_STATUS FT_SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;

    // Modem lines.
    virtual FT_STATUS FT_SetDtr() = 0;
    virtual FT_STATUS FT_ClrDtr() = 0;
    virtual FT_STATUS FT_SetRts() = 0;
    virtual FT_STATUS FT_ClrRts() = 0;

    // Data. FT_Read waits until `count` bytes have arrived or the read time-out
    // has passed, and reports how many arrived (possibly 0) with status FT_OK.
    // FT_Write likewise waits for the whole count or the write time-out.
    virtual FT_STATUS FT_Purge(std::uint32_t mask) = 0;
    virtual FT_STATUS FT_Write(const std::uint8_t *data, std::uint32_t count,
                               std::uint32_t &written) = 0;
    virtual FT_STATUS FT_Read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) = 0;

    // While on, a read in progress and every later read return at once with
    // what has arrived, so a worker that is being stopped does not wait out
    // its read time-out (and keep the window waiting with it). Any thread.
    virtual void InterruptReads(bool on) = 0;

    // Operation B, called on a broken link before closing: lets any pending
    // output go (its status is of no account).
    virtual FT_STATUS OperationB() = 0;
};

// The back end named by QUORVEL_LINK: unset or "usb" gives the serial-port back
// end, "sim" the simulated amplifier. `instanceName` tells simulated
// amplifiers apart. An unknown value gives nullptr and an explanation in `error`.
std::unique_ptr<Link> CreateLinkFromEnvironment(const std::string &instanceName, std::string &error);
