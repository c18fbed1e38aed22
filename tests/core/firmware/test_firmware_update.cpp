// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The firmware update against the simulated amplifier, with faults ordered at exact calls
// and the test's own thread playing the UI thread.
#include "core/firmware/firmware_update.h"
#include "core/firmware/package_error.h"
#include "core/firmware/package_writer.h"
#include "core/protocol/link_error.h"
#include "sim/sim_link.h"
#include "support/firmware_image.h"
#include "support/tap_link.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Call = TapLink::Call;

namespace {

Bytes CommandBytes(std::uint8_t code)
{
    const auto f = frame::commandFrame(code);
    return Bytes(f.begin(), f.end());
}

int OpenDescriptors()
{
    return int(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator()));
}

} // namespace

// ---- The procedure against the simulated amplifier -------------------------------------

namespace {

// The window as the update sees it; every call comes on the test's thread.
class RecordingUpdateView : public FirmwareUpdateView
{
public:
    void showUpdateStatus(const std::string &text) override { statuses.push_back(text); }
    void showBlockProgress(std::uint32_t done, std::uint32_t count) override
    {
        progress.push_back({done, count});
    }
    void showUpdateError(const std::string &message) override
    {
        errors.push_back(message);
        if (whileBoxOpen)
            whileBoxOpen();
    }
    void onUpdateFinished() override { ++finished; }
    void showStartError(const std::string &message) override { startErrors.push_back(message); }
    std::vector<std::string> startErrors;

    int finished = 0;
    std::vector<std::string> statuses;
    std::vector<std::string> errors;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
    // Runs when the update has taken the commands away: polling has stopped by then.
    std::function<void()> whileBoxOpen;
};

class QuietConnectionView : public ConnectionView
{
public:
    void onConnecting() override {}
    void onAttempt() override {}
    void onAttemptsOver() override {}
    void onOnline() override {}
    void onConnectFailed() override {}
    void onScreen(const ReceivedScreen &screen) override
    {
        ++screens;
        lastScreen.clear();
        for (std::size_t i = 0; i < 320; ++i) {
            const std::uint8_t code = screen.displayFrame[i];
            lastScreen.push_back(code < 95 ? char(code + 0x20) : '?');
        }
    }
    void onLostSync() override {}
    void onOffline() override {}
    void showLinkError(const std::string &message) override { linkErrors.push_back(message); }

    int screens = 0;
    std::string lastScreen;
    std::vector<std::string> linkErrors;
};

SimLinkOptions Instant()
{
    SimLinkOptions o;
    o.pacing = SimPacing::Instant;
    o.traffic = false;
    return o;
}

ConnectionTiming Quick()
{
    ConnectionTiming t;
    t.attemptPause = 1ms;
    t.pollPause = 5ms;
    t.powerOnPulse = 50ms;
    return t;
}

FirmwareUpdateTiming QuickUpdate()
{
    FirmwareUpdateTiming t;
    t.updateTimeoutMs = 40; // every drain waits this long
    return t;
}

struct UpdateRig {
    UpdateRig()
    {
        connection.connect();
        EXPECT_TRUE(serveUntil([&] { return connection.isOnline() && view.screens > 0; }));
        view.linkErrors.clear();
    }
    ~UpdateRig() { connection.shutdown(); }

    bool serveUntil(const std::function<bool()> &done, std::chrono::seconds limit = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        handOver.serveUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
        return done();
    }
    std::string write(const std::string &name, const Bytes &bytes)
    {
        const std::string path = folder.file(name);
        writePackageFile(path, bytes);
        return path;
    }
    // The command as the window runs it, the operator having chosen `path`.
    void run(const std::string &path)
    {
        tap.forget();
        firmware.announce();
        ASSERT_EQ(firmware.start(path), Verdict::Acts);
        // The update holds the link before its worker has done anything.
        ASSERT_EQ(connection.state().phase, LinkPhase::Updating);
        ASSERT_FALSE(connection.commands().enabled(Command::FrontPanelKey));
        // Counting starts now that polling has stopped: every call is the update's (its
        // worker waits for its first line to be shown).
        tap.arm();
        ASSERT_TRUE(firmware.running());
        ASSERT_TRUE(serveUntil([&] { return !firmware.running(); }));
    }
    // Codes the amplifier was sent since the command, polls left out.
    std::vector<int> codes() const { return tap.codes(); }
    int framesWhere(const std::function<bool(const frame::OutgoingFrameView &)> &pick) const
    {
        const auto frames = tap.frames();
        return int(std::count_if(frames.begin(), frames.end(), pick));
    }

    TempFolder folder;
    SimLink sim{"LINEAR_1", Instant()};
    TapLink tap{sim};
    HandOverQueue handOver;
    TerminalState shared;
    QuietConnectionView view;
    RecordingUpdateView update;
    AmplifierConnection connection{tap, view, handOver, shared, Quick()};
    FirmwareUpdate firmware{connection, update, QuickUpdate()};
};

bool IsHeader(const frame::OutgoingFrameView &f)
{
    return !f.isBlockData && f.payload.size() == 2 && f.payload[0] == 0xC0;
}

bool IsData(const frame::OutgoingFrameView &f)
{
    return f.isBlockData;
}

bool IsCode(const frame::OutgoingFrameView &f, std::uint8_t code)
{
    return !f.isBlockData && f.payload == Bytes{code};
}

// What every update leaves behind, however it ended: polling again with the usual
// time-outs, the commands back, the package file closed.
void ExpectBackToPolling(UpdateRig &rig, int descriptorsBefore)
{
    EXPECT_EQ(rig.update.finished, 1);
    EXPECT_EQ(rig.connection.state().phase, LinkPhase::Online);
    EXPECT_TRUE(rig.connection.hasPollWorker());
    // Whether the amplifier answers is its own affair: one left half-way through a block
    // takes the queries for block bytes.
    const int queries = rig.tap.queries();
    EXPECT_TRUE(rig.serveUntil([&] { return rig.tap.queries() > queries; }));
    EXPECT_EQ(rig.tap.lastTimeouts(), std::make_pair(1200u, 1200u));
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
}

} // namespace

TEST(FirmwareUpdate, SuccessShowsEveryBlocksProgressAndTheAmplifierRunsTheNewFirmware)
{
    struct Case {
        int blocks;
        std::vector<int> percents;
        std::uint8_t tag;
    };
    const std::vector<Case> cases = {
        {1, {100}, 0x00},
        {3, {33, 66, 99}, 0x41},
        {7, {14, 28, 42, 57, 71, 85, 99}, 0xFE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.blocks);
        UpdateRig rig;
        const int descriptors = OpenDescriptors();
        const std::string version = "V2." + std::to_string(c.blocks) + "-TEST";
        rig.run(
            rig.write("new.pk1", buildPackage(firmwareImage(version, c.blocks), {.tag = c.tag})));

        std::vector<std::string> expected = {firmware_text::Validating, firmware_text::Starting};
        for (int p : c.percents)
            expected.push_back(firmware_text::progress(unsigned(p)));
        expected.push_back(firmware_text::Updated);
        EXPECT_EQ(rig.update.statuses, expected);
        EXPECT_EQ(rig.update.progress.back(),
                  std::make_pair(std::uint32_t(c.blocks), std::uint32_t(c.blocks)));
        EXPECT_TRUE(rig.update.errors.empty());
        EXPECT_TRUE(rig.view.linkErrors.empty());
        EXPECT_TRUE(rig.connection.commands().acts(Command::FrontPanelKey));
        // 100 with the command; 102, the blocks, 207 and 103 from the update.
        EXPECT_EQ(rig.codes(), (std::vector<int>{100, 102, 207, 103}));
        EXPECT_EQ(rig.framesWhere(IsHeader), c.blocks);
        EXPECT_EQ(rig.framesWhere(IsData), c.blocks);
        EXPECT_EQ(
            rig.framesWhere([&](const auto &f) { return IsHeader(f) && f.payload[1] == c.tag; }),
            c.blocks);
        ExpectBackToPolling(rig, descriptors);
        // Restarted with the new firmware: its version is on the screen once it is up.
        EXPECT_TRUE(
            rig.serveUntil([&] { return rig.view.lastScreen.find(version) != std::string::npos; }));
    }
}

TEST(FirmwareUpdate, RetriesUpToTheirLimitAndFailOnePastIt)
{
    // Faults ordered when the frame they spoil is written.
    enum class At { UpdateRequest, FirstHeader, FirstData, EndOfPackage };
    struct Case {
        const char *name;
        At at;
        int refusals;  // acknowledgements refused
        int wrongSums; // sum replies spoilt
        bool succeeds;
        int requests, headers, dataFrames;
    };
    const std::vector<Case> cases = {
        {"nine refused update requests", At::UpdateRequest, 9, 0, true, 10, 2, 2},
        {"ten refused update requests", At::UpdateRequest, 10, 0, false, 10, 0, 0},
        {"two refused headers", At::FirstHeader, 2, 0, true, 1, 4, 2},
        {"three refused headers", At::FirstHeader, 3, 0, false, 1, 3, 0},
        {"sum matching at the third try", At::FirstData, 0, 2, true, 1, 2, 4},
        {"three wrong sums", At::FirstData, 0, 3, false, 1, 1, 3},
        {"wrong package total", At::EndOfPackage, 0, 1, false, 1, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        const int descriptors = OpenDescriptors();
        std::atomic<bool> ordered{false};
        rig.tap.setHook([&](Call call, int, const Bytes &bytes) {
            if (call != Call::Write || ordered)
                return;
            const bool due = (c.at == At::UpdateRequest && bytes == CommandBytes(102))
                             || (c.at == At::FirstHeader && bytes.size() == 5 && bytes[3] == 2)
                             || (c.at == At::FirstData && bytes.size() == 4 && bytes[3] == 0)
                             || (c.at == At::EndOfPackage && bytes == CommandBytes(207));
            if (!due)
                return;
            ordered = true;
            rig.sim.refuseAcknowledgements(c.refusals);
            rig.sim.corruptSumReplies(c.wrongSums);
        });
        const std::string path = rig.write("two.pk1", buildPackage(firmwareImage("V9.9", 2)));
        rig.run(path);

        EXPECT_EQ(rig.framesWhere([](const auto &f) { return IsCode(f, 102); }), c.requests);
        EXPECT_EQ(rig.framesWhere(IsHeader), c.headers);
        EXPECT_EQ(rig.framesWhere(IsData), c.dataFrames);
        if (c.succeeds) {
            EXPECT_EQ(rig.update.statuses.back(), firmware_text::Updated);
            EXPECT_TRUE(rig.update.errors.empty());
            EXPECT_EQ(rig.codes().back(), 103);
        } else {
            EXPECT_EQ(rig.update.statuses.back(), firmware_text::Failed);
            EXPECT_EQ(rig.update.errors,
                      std::vector<std::string>{packageErrorMessage(PackageInconsistent, path)});
            // The end of the package goes out once, whatever its answer.
            EXPECT_LE(rig.framesWhere([](const auto &f) { return IsCode(f, 207); }), 1);
            EXPECT_EQ(rig.codes().back(), 101);
            EXPECT_FALSE(rig.connection.commands().acts(Command::FrontPanelKey));
        }
        ExpectBackToPolling(rig, descriptors);
    }
}

TEST(FirmwareUpdate, DriverFailureAtEveryCheckpointInterruptsWithoutLeavingUpdateMode)
{
    struct Case {
        int site;
        Call call;
        int index; // of the update's writes or reads (one block; the first read is the drain)
        int refusals = 0;
    };
    const std::vector<Case> cases = {
        {SiteHeaderPrefix, Call::Write, 1},
        {SiteHeaderTag, Call::Write, 2},
        {SiteHeaderCheck, Call::Write, 3},
        {SiteDataPrefix, Call::Write, 4},
        {SiteDataBlock, Call::Write, 5},
        {SiteDataCheck, Call::Write, 6},
        {SiteEndOfPackage, Call::Write, 7},
        {SiteFinal, Call::Write, 8},
        {SiteReadAcknowledge, Call::Read, 1},
        {SiteReadAcknowledge, Call::Read, 2},
        {SiteReadSumReply, Call::Read, 3},
        {SiteReadSumReply, Call::Read, 4},
        // After a refused update request: its drain.
        {SiteDrainInput, Call::Read, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.site);
        UpdateRig rig;
        const int descriptors = OpenDescriptors();
        rig.sim.refuseAcknowledgements(c.refusals);
        rig.tap.setHook([&](Call call, int index, const Bytes &) {
            if (call == c.call && index == c.index)
                rig.sim.injectDriverFailure(
                    call == Call::Write ? sim::LinkOp::Write : sim::LinkOp::Read, FT_IO_ERROR, 1);
        });
        rig.run(rig.write("one.pk1", buildPackage(firmwareImage("V1.1", 1))));

        EXPECT_EQ(rig.update.statuses.back(), firmware_text::Interrupted);
        EXPECT_EQ(rig.update.errors,
                  std::vector<std::string>{linkErrorMessage(FT_IO_ERROR, c.site)});
        // No 101 after a link failure: the amplifier stays in its update mode.
        const std::vector<int> codes = rig.codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 101), 0);
        EXPECT_FALSE(rig.connection.commands().acts(Command::FrontPanelKey));
        ExpectBackToPolling(rig, descriptors);
    }
}

TEST(FirmwareUpdate, FailureInTheFirstDrainEndsTheUpdateThroughTheFinalSteps)
{
    UpdateRig rig;
    const int descriptors = OpenDescriptors();
    rig.tap.setHook([&](Call call, int index, const Bytes &) {
        if (call == Call::Read && index == 0)
            rig.sim.injectDriverFailure(sim::LinkOp::Read, FT_IO_ERROR, 1);
    });
    rig.run(rig.write("one.pk1", buildPackage(firmwareImage("V1.1", 1))));
    // No abort text and no box of the update's own: the worker reports its failure.
    EXPECT_EQ(rig.update.statuses, std::vector<std::string>{firmware_text::Validating});
    EXPECT_TRUE(rig.update.errors.empty());
    EXPECT_TRUE(rig.serveUntil([&] { return !rig.view.linkErrors.empty(); }));
    EXPECT_EQ(rig.view.linkErrors,
              std::vector<std::string>{linkErrorMessage(FT_IO_ERROR, SiteDrainInput)});
    EXPECT_EQ(rig.codes(), std::vector<int>{100});
    EXPECT_FALSE(rig.connection.commands().acts(Command::FrontPanelKey));
    ExpectBackToPolling(rig, descriptors);
}

TEST(FirmwareUpdate, BadPackageIsRefusedBeforeTheAmplifierHearsOfIt)
{
    Bytes badSum = buildPackage(firmwareImage("V1.1", 2));
    badSum[5 + 4097] += 1; // the first block's checksum one too high
    Bytes lowerCase = buildPackage(firmwareImage("V1.1", 1));
    lowerCase[1] = 'p';
    lowerCase[2] = 'k';
    struct Case {
        const char *name;
        std::optional<Bytes> file; // none: no such file
        int kind;
    };
    const std::vector<Case> cases = {
        {"checksum one too high", badSum, PackageInconsistent},
        {"no data records", buildPackage({}), PackageInconsistent},
        {"signature in lower case", lowerCase, PackageAuthenticationFailed},
        {"cut short", Bytes(badSum.begin(), badSum.begin() + 3000), PackageReadFailed},
        {"no such file", std::nullopt, PackageOpenFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        const int descriptors = OpenDescriptors();
        const std::string path =
            c.file ? rig.write("bad.pk1", *c.file) : rig.folder.file("missing.pk1");
        rig.run(path);
        EXPECT_EQ(rig.update.statuses,
                  (std::vector<std::string>{firmware_text::Validating, firmware_text::Failed}));
        EXPECT_EQ(rig.update.errors, std::vector<std::string>{packageErrorMessage(c.kind, path)});
        EXPECT_EQ(rig.codes(), (std::vector<int>{100, 101}));
        EXPECT_EQ(rig.tap.frames().size(), 2u);
        EXPECT_FALSE(rig.connection.commands().acts(Command::FrontPanelKey));
        ExpectBackToPolling(rig, descriptors);
    }
}

TEST(FirmwareUpdate, TimeoutsThatCannotBeRaisedStartNothingAndPollingGoesOn)
{
    UpdateRig rig;
    rig.tap.forget();
    rig.firmware.announce();
    rig.sim.injectDriverFailure(sim::LinkOp::SetTimeouts, FT_IO_ERROR, 1);
    rig.firmware.start(rig.write("one.pk1", buildPackage(firmwareImage("V1.1", 1))));
    EXPECT_EQ(rig.update.startErrors,
              std::vector<std::string>{linkErrorMessage(FT_IO_ERROR, SiteUpdateTimeouts)});
    EXPECT_FALSE(rig.firmware.running());
    EXPECT_EQ(rig.connection.state().phase, LinkPhase::Online);
    EXPECT_TRUE(rig.connection.commands().acts(Command::FrontPanelKey));
    EXPECT_TRUE(rig.connection.hasPollWorker());
    EXPECT_TRUE(rig.update.statuses.empty());
    EXPECT_EQ(rig.codes(), std::vector<int>{100});
}

TEST(FirmwareUpdate, CallSignFrameLandsBetweenBlockFramesNeverInsideOne)
{
    UpdateRig rig;
    std::vector<std::thread> console;
    std::mutex consoleMutex;
    // While the worker is half-way through a frame (its first write made, the next one
    // about to go), the console's call sign comes from another thread, which is given a
    // moment in which it would land inside the frame.
    bool afterHeaderPrefix = false; // the worker's thread only
    rig.tap.setHook([&](Call call, int, const Bytes &bytes) {
        if (call != Call::Write)
            return;
        const bool headerTag = afterHeaderPrefix;
        afterHeaderPrefix = bytes.size() == 5 && bytes[3] == 0x02;
        if (!headerTag && bytes.size() != frame::kBlockSize)
            return;
        {
            std::lock_guard lock(consoleMutex);
            if (console.size() >= 2)
                return;
            console.emplace_back([&] { rig.connection.sendKeyCode(keycode::CallSign); });
        }
        std::this_thread::sleep_for(30ms);
    });
    rig.run(rig.write("two.pk1", buildPackage(firmwareImage("V3.0", 2))));
    for (auto &thread : console)
        thread.join();

    EXPECT_EQ(rig.update.statuses.back(), firmware_text::Updated);
    const auto frames = rig.tap.frames();
    EXPECT_TRUE(
        std::all_of(frames.begin(), frames.end(), [](const auto &f) { return f.checksumOk; }));
    std::vector<std::string> transfer;
    int callSigns = 0;
    for (const auto &f : frames) {
        if (IsCode(f, keycode::CallSign))
            ++callSigns;
        else
            transfer.push_back(IsHeader(f) ? "H" : IsData(f) ? "D" : std::to_string(f.payload[0]));
    }
    EXPECT_EQ(callSigns, 2);
    EXPECT_EQ(transfer, (std::vector<std::string>{"100", "102", "H", "D", "H", "D", "207", "103"}));
}

TEST(FirmwareUpdate, LineThatNeverGoesQuietEndsTheDrainAndTheUpdateFails)
{
    // Before the update (its first drain) and after a refused request (a retry's drain):
    // each drain ends at its bound, and the update ends with its failure text.
    struct Case {
        const char *name;
        bool noiseFromStart;
        std::vector<int> codes;
    };
    const std::vector<Case> cases = {
        {"noise before the update", true, {100, 101}},
        {"noise after the first request", false, {100, 102, 101}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        if (c.noiseFromStart) {
            rig.tap.setNoise(true);
        } else {
            rig.tap.setHook([&](Call call, int, const Bytes &bytes) {
                if (call == Call::Write && bytes == CommandBytes(102))
                    rig.tap.setNoise(true);
            });
        }
        const std::string path = rig.write("one.pk1", buildPackage(firmwareImage("V1.1", 1)));
        const auto started = std::chrono::steady_clock::now();
        rig.run(path);
        // Ten requests each followed by a bounded drain at most, never an endless one.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
        EXPECT_EQ(rig.update.statuses.back(), firmware_text::Failed);
        EXPECT_EQ(rig.update.errors,
                  std::vector<std::string>{packageErrorMessage(PackageInconsistent, path)});
        rig.tap.setNoise(false);
        EXPECT_EQ(rig.codes().front(), 100);
        EXPECT_EQ(rig.codes().back(), 101);
        if (c.noiseFromStart) {
            EXPECT_EQ(rig.codes(), c.codes);
            // One drain: no more than its byte bound was read.
            EXPECT_LE(rig.tap.noiseBytes(),
                      FirmwareTransfer::kDrainByteLimit + FirmwareTransfer::kDrainChunk);
        }
        EXPECT_EQ(rig.connection.state().phase, LinkPhase::Online);
    }
}

TEST(FirmwareUpdate, DrainEndsAtTwiceTheReadTimeoutOnASlowEndlessLine)
{
    // A line that trickles: fewer bytes than the byte bound, so the time bound ends it.
    class Trickle : public TapLink
    {
    public:
        using TapLink::TapLink;
        FT_STATUS read(std::uint8_t *buffer, std::uint32_t count, std::uint32_t &got) override
        {
            std::this_thread::sleep_for(5ms);
            buffer[0] = 0x5A;
            got = count > 0 ? 1 : 0;
            return FT_OK;
        }
    };
    SimLink sim{"LINEAR_1", Instant()};
    Trickle line{sim};
    std::mutex writes;
    FirmwareTransfer transfer{line, writes};
    transfer.setReadTimeout(100);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(transfer.drainInput());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 2s);
}

TEST(FirmwareUpdate, PackageThatIsNotARegularFileIsRefusedWithoutBlocking)
{
    UpdateRig rig;
    const std::string fifo = rig.folder.file("pipe.pk1");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody ever writes to the FIFO: an open that waited for a writer would hang here.
    rig.run(fifo);
    EXPECT_EQ(rig.update.errors,
              std::vector<std::string>{packageErrorMessage(PackageOpenFailed, fifo)});
    EXPECT_EQ(rig.codes(), (std::vector<int>{100, 101}));
}

TEST(FirmwareUpdate, PackageRewrittenBetweenThePassesIsRefusedBeforeTheChangedBlock)
{
    UpdateRig rig;
    const std::string path = rig.write("two.pk1", buildPackage(firmwareImage("V2.0", 2)));
    // Once the first block has gone out, the file is rewritten in place (same size, the
    // second block and its checksum changed consistently): the validation pass saw the
    // old one.
    bool rewritten = false;
    rig.tap.setHook([&](Call call, int, const Bytes &bytes) {
        if (call != Call::Write || bytes.size() != frame::kBlockSize || rewritten)
            return;
        rewritten = true;
        Bytes image = firmwareImage("V2.0", 2);
        image[4096 + 10] ^= 0x01; // the second block, consistent with its own checksum
        const Bytes other = buildPackage(image);
        std::FILE *file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fwrite(other.data(), 1, other.size(), file);
        std::fclose(file);
    });
    rig.run(path);
    EXPECT_TRUE(rewritten);
    EXPECT_EQ(rig.update.errors,
              std::vector<std::string>{packageErrorMessage(PackageInconsistent, path)});
    // One block went out, the changed one never did.
    EXPECT_EQ(rig.framesWhere(IsData), 1);
    EXPECT_EQ(rig.codes(), (std::vector<int>{100, 102, 101}));
}
