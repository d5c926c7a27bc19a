/*
 * Checks the sample sounds and picture that the tour makes for its own demonstrations. The sound
 * tests mix synthesised tones to stereo, then either send the result through a WAV file in a
 * scratch directory or measure how much of each tone a channel holds. The refusal test damages
 * single header bytes of a good file. The picture test reads header fields straight from the bytes
 * in memory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "samples.h"
#include "scratch.h"

namespace {

TEST(TourSamples, TheRecordingRoundTripsThroughAWavFile)
{
    const auto sounds = tour::make_sounds(8000);
    const auto mixed = tour::mix(sounds, 8000);
    const harness::scratch_dir dir("tour-samples");
    const std::string path = (dir / "sample.wav").string();
    ASSERT_TRUE(tour::write_file(path, tour::wav_bytes(mixed)));
    tour::stereo read;
    std::string error;
    ASSERT_TRUE(tour::read_wav(path, read, error)) << error;
    EXPECT_EQ(read.rate, 8000);
    EXPECT_EQ(read.left, mixed.left);
    EXPECT_EQ(read.right, mixed.right);
    std::string bytes;
    ASSERT_TRUE(tour::read_file(path, bytes));
    // A 44-byte header, then 8000 frames of two 16-bit samples: 32044 bytes.
    EXPECT_EQ(bytes.size(), 44u + 8000 * 4);
}

TEST(TourSamples, TheLevelsShowTheCentreAndTheSideApart)
{
    const auto sounds = tour::make_sounds(44100);
    const auto mixed = tour::mix(sounds, 44100);
    EXPECT_NEAR(tour::level_of(mixed.left, sounds.centre), 1.0, 1e-3);
    EXPECT_NEAR(tour::level_of(mixed.right, sounds.centre), 1.0, 1e-3);
    EXPECT_NEAR(tour::level_of(mixed.left, sounds.side), 1.0, 1e-3);
    EXPECT_NEAR(tour::level_of(mixed.right, sounds.side), 0.0, 1e-3);

    // What a centre-removing converter writes: each channel minus the other.
    tour::stereo removed = mixed;
    for (std::size_t n = 0; n < mixed.left.size(); ++n) {
        // Both differences read from mixed, not from removed. With left 300 and right 100 they
        // give 200 and -200; taking the left already overwritten would give -100 on the right.
        removed.left[n] = static_cast<std::int16_t>(mixed.left[n] - mixed.right[n]);
        removed.right[n] = static_cast<std::int16_t>(mixed.right[n] - mixed.left[n]);
    }
    EXPECT_NEAR(tour::level_of(removed.left, sounds.centre), 0.0, 1e-3);
    EXPECT_NEAR(tour::level_of(removed.right, sounds.centre), 0.0, 1e-3);
    EXPECT_NEAR(tour::level_of(removed.left, sounds.side), 1.0, 1e-3);
    EXPECT_NEAR(tour::level_of(removed.right, sounds.side), -1.0, 1e-3);
}

TEST(TourSamples, ReadingRefusesWhatItCannotMeasure)
{
    std::string error;
    tour::stereo sound;
    EXPECT_FALSE(tour::read_wav("/nonexistent/x.wav", sound, error));
    const harness::scratch_dir dir("tour-samples");
    const std::string path = (dir / "bad.wav").string();
    std::string bytes = tour::wav_bytes(tour::mix(tour::make_sounds(100), 100));
    bytes[22] = 1;  // one channel
    ASSERT_TRUE(tour::write_file(path, bytes));
    EXPECT_FALSE(tour::read_wav(path, sound, error));
    EXPECT_THAT(error, testing::HasSubstr("not 16-bit stereo"));
    bytes = tour::wav_bytes(tour::mix(tour::make_sounds(100), 100));
    // 100 frames take 400 bytes, 0x190; a low byte of 0xff makes the header claim 0x1ff, or 511.
    // The bytes were rebuilt first, so the channel count is valid again and cannot cause this
    // refusal.
    bytes[40] = '\xff';  // a data size beyond the file
    ASSERT_TRUE(tour::write_file(path, bytes));
    EXPECT_FALSE(tour::read_wav(path, sound, error));
}

TEST(TourSamples, ThePictureIsAnUncompressed24BitBmp)
{
    const std::string bytes = tour::bmp_bytes(8, 4);
    // A BMP row is padded to a multiple of four bytes; 8 pixels take 24, so no padding enters this
    // sum.
    ASSERT_EQ(bytes.size(), 54u + 8 * 4 * 3);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bytes[10]), 54);  // pixels right after the headers
    EXPECT_EQ(static_cast<unsigned char>(bytes[18]), 8);   // width
    EXPECT_EQ(static_cast<unsigned char>(bytes[22]), 4);   // height
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24);  // bits per pixel
    EXPECT_EQ(bytes[30], 0);                               // no compression
}

}  // namespace
