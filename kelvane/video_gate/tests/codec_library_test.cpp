/*
 * Checks how the codec library is loaded and what the live player does when its decoder cannot be
 * opened. The loading tests swap one library file at a time for a wrong one and look for its name
 * or lacking function in the error. The player tests pass in a loader, either a failing one or the
 * process-wide one, so that a machine without codecs can be told from a stream without a usable
 * codec.
 */
#include <gtest/gtest.h>

#include <QVideoFrame>
#include <QVideoSink>

#include "kelvane/video_gate/tests/event_wait.h"
#include "kelvane/video_gate/video_controllers/codec_library.h"
#include "kelvane/video_gate/video_controllers/live_video_player.h"

namespace {

struct LoadCase {
  const char* name;
  // A function rather than a value, so that the built file names are looked up when the test runs,
  // not while the cases are being registered.
  CodecLibraryFiles (*files)();
  const char* error;  // the part of the error that names what is wrong
};

// The other two files stay as built, so an error can only come from the one replaced. The next two
// helpers do the same for their files.
CodecLibraryFiles withAvutil(std::string file) {
  CodecLibraryFiles f = builtCodecLibraryFiles();
  f.avutil = std::move(file);
  return f;
}
CodecLibraryFiles withAvcodec(std::string file) {
  CodecLibraryFiles f = builtCodecLibraryFiles();
  f.avcodec = std::move(file);
  return f;
}
CodecLibraryFiles withSwscale(std::string file) {
  CodecLibraryFiles f = builtCodecLibraryFiles();
  f.swscale = std::move(file);
  return f;
}

class CodecLibraryLoads : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CodecLibraryLoads, AMissingFileOrFunctionLeavesNoTableAndIsNamed) {
  const CodecLibraryLoad load = loadCodecLibrary(GetParam().files());
  EXPECT_FALSE(load.library.has_value());
  EXPECT_NE(load.error.find(GetParam().error), std::string::npos) << load.error;
}

// The libz.so.1 cases need that library to be loadable on the test machine: they expect the load
// to succeed and the function lookup to fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodecLibraryLoads,
    ::testing::Values(
        LoadCase{"NoAvutil", [] { return withAvutil("libkelvane-absent.so"); }, "cannot load libkelvane-absent.so"},
        LoadCase{"NoAvcodec", [] { return withAvcodec("libkelvane-absent.so"); }, "cannot load libkelvane-absent.so"},
        LoadCase{"NoSwscale", [] { return withSwscale("libkelvane-absent.so"); }, "cannot load libkelvane-absent.so"},
        // A library of that name that is not the codec library: the first function it lacks.
        LoadCase{"AvcodecWithoutItsFunctions", [] { return withAvcodec("libz.so.1"); },
                 "libz.so.1 has no function avcodec_version"},
        LoadCase{"SwscaleWithoutItsFunctions", [] { return withSwscale("libz.so.1"); },
                 "libz.so.1 has no function swscale_version"},
        // Another of the three under the name: its version function is not the one asked.
        LoadCase{"AvcodecInPlaceOfSwscale", [] { return withSwscale(builtCodecLibraryFiles().avcodec); },
                 "has no function swscale_version"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodecLibrary, TheBuiltFilesLoadWithAnH264Decoder) {
  const CodecLibraryLoad& load = processCodecLibrary();
  ASSERT_TRUE(load.library.has_value()) << load.error;
  EXPECT_TRUE(load.error.empty());
  // Calls through the loaded table, which shows that the entry works and not merely that it was
  // found.
  EXPECT_NE(load.library->avcodec_find_decoder(AV_CODEC_ID_H264), nullptr);
  EXPECT_EQ(&processCodecLibrary(), &load);  // loaded once
}

// The static keeps the failed load alive for the whole process, so the returned reference stays
// valid for any player that uses this loader.
const CodecLibraryLoad& missingCodecs() {
  static const CodecLibraryLoad load = loadCodecLibrary(withAvcodec("libkelvane-absent.so"));
  return load;
}

struct FailedOpen {
  const char* name;
  LiveVideoPlayer::CodecLoader codecs;
  LiveVideoCodec codec;
  bool codecsMissing;  // what the player says of its library
};

class PlayerFailedOpens : public ::testing::TestWithParam<FailedOpen> {};

TEST_P(PlayerFailedOpens, TheMediaIsInvalidNothingShowsAndAMissingLibraryIsSaid) {
  LiveVideoPlayer player(nullptr, GetParam().codecs);
  QVideoSink sink;
  player.setVideoSink(&sink);
  player.setMedia(LiveVideoPlayer::liveMedia);
  player.setState(PlayerState::playing);
  player.setCodec(GetParam().codec);
  const uint8_t bytes[8] = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1e};
  // The buffer is accepted even though no decoder can be opened. The failure shows only later, as
  // a media status, hence the wait on events before the other checks.
  ASSERT_TRUE(player.appendBuffer(bytes, sizeof bytes, 0));
  ASSERT_TRUE(runEventsUntil([&] { return player.mediaStatus().has(MediaStatus::invalid); }));
  EXPECT_EQ(player.framesPresented(), 0u);
  EXPECT_FALSE(sink.videoFrame().isValid());
  // Both cases end with invalid media; this value alone tells them apart.
  EXPECT_EQ(player.codecsMissing().value(), GetParam().codecsMissing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerFailedOpens,
    ::testing::Values(FailedOpen{"LibraryMissing", missingCodecs, LiveVideoCodec::h264, true},
                      // A codec the stream cannot name is the stream's fault, not the machine's.
                      FailedOpen{"NoCodec", processCodecLibrary, LiveVideoCodec::none, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
