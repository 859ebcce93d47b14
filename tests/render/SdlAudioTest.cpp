// Sound output on SDL_mixer's dummy device: what plays, what a one-shot leaves alone, stops.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/Audio.h"
#include "platform/desktop/SdlAudio.h"

namespace {

TEST(SdlAudio, SourcesPlayStopAndMixOneShots) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  desktop::SdlAudio audio;
  audio.open({"theme_song", "thump"}, 1.0f);
  ASSERT_TRUE(audio.opened());
  EXPECT_TRUE(audio.silent());
  EXPECT_GE(audio.soundCount(), 9u) << "built-in sounds and the named ones, made at start-up";

  engine::AudioSource music, pickups;
  music.clip = "music";
  music.loop = true;
  audio.play(music, "music", true, 0.5f);
  EXPECT_TRUE(audio.isPlaying(music));
  EXPECT_FALSE(audio.isPlaying(pickups));

  // A one-shot of another clip mixes in and leaves the music playing.
  audio.play(music, "coin", false, 1.0f);
  EXPECT_TRUE(audio.isPlaying(music));

  // Playing the source's own clip again restarts it on one channel.
  pickups.clip = "coin";
  audio.play(pickups, "coin", false, 1.0f);
  int first = pickups.channel;
  audio.play(pickups, "coin", false, 1.0f);
  EXPECT_TRUE(audio.isPlaying(pickups));
  EXPECT_NE(first, -1);

  audio.setListener(false, 1.0f);  // silent, but still playing
  EXPECT_TRUE(audio.isPlaying(music));
  audio.stop(music);
  EXPECT_FALSE(audio.isPlaying(music));
  audio.play(music, "never_heard_of_it", false, 1.0f);  // made on first use
  audio.haltAll();
  EXPECT_FALSE(audio.isPlaying(pickups));
}

// Opened after the first frame: a loop started before the device is heard once it opens, a
// loop stopped before then is not.
TEST(SdlAudio, LoopsStartedBeforeTheDeviceSoundOnceItOpens) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  desktop::SdlAudio audio;
  audio.open({"thump"}, 1.0f, true);
  EXPECT_FALSE(audio.opened()) << "the device waits for the first frame";
  engine::AudioSource music, stopped;
  music.clip = stopped.clip = "music";
  music.loop = stopped.loop = true;
  audio.play(music, "music", true, 0.5f);
  audio.play(stopped, "music", true, 0.5f);
  audio.stop(stopped);
  EXPECT_TRUE(audio.isPlaying(music));
  EXPECT_TRUE(audio.prepareNext());
  ASSERT_TRUE(audio.opened());
  EXPECT_GE(music.channel, 0) << "the loop moved onto a mixer channel";
  EXPECT_TRUE(audio.isPlaying(music));
  EXPECT_FALSE(audio.isPlaying(stopped));
  while (audio.prepareNext()) {
  }
  EXPECT_GE(audio.soundCount(), 8u);
}

}  // namespace
