// sounds.json: the synthesiser's recipe of each sound the game plays, and its music loop.
#include <algorithm>
#include <set>
#include <string>

#include "content/json_values.h"
#include "content/loader.h"
#include "flow/game_sounds.h"
#include "platform/audio/synth.h"

namespace content {

namespace {

// Turns the parsed sounds document into the sound bank of the loader's content. ReadSounds walks
// the sounds and then the music, and hands layers and track voices to ReadLayer, which leans on
// ReadWave and ReadNumber for single values. Problems go to the Reporter with a pointer to the
// spot, and reading carries on past most of them, so one load can show many mistakes. A running
// `ok` flag decides at the end what is stored: sounds are kept or dropped one by one, the music as
// a whole.
constexpr const char* kFile = "sounds.json";

// Names match exactly, so "Sine" is refused. `out` keeps its value on failure.
bool ReadWave(const Json& value, const Reporter& r, const std::string& at, engine::Wave& out) {
  static const std::pair<const char*, engine::Wave> kWaves[] = {{"sine", engine::Wave::Sine},
                                                                {"square", engine::Wave::Square},
                                                                {"triangle", engine::Wave::Triangle},
                                                                {"saw", engine::Wave::Saw},
                                                                {"noise", engine::Wave::Noise}};
  if (!value.is_string()) return r.TypeError(at, value, "a wave name");
  for (const auto& [name, wave] : kWaves) {
    if (value.get<std::string>() == name) {
      out = wave;
      return true;
    }
  }
  r.Error(at, "\"" + value.get<std::string>() + "\" is not a wave (sine, square, triangle, saw, noise)");
  return false;
}

// A number of `object` that must lie in `range`, left as it is when absent.
bool ReadNumber(const Json& object, std::string_view key, const Reporter& r, const std::string& at, const Range& range,
                float& out) {
  // Starts from the current value so that an absent key passes through as the default.
  float value = out;
  if (!ReadOptional(object, key, r, at, value)) return false;
  // Only a written number is held to the range; a default may lie outside it. `out` changes after
  // both checks have passed.
  if (object.contains(std::string(key)) && !range.Check(value, r, Child(at, key))) return false;
  out = value;
  return true;
}

// A layer; `voice` is a music track's, whose notes give its frequency.
bool ReadLayer(const Json& doc, const Reporter& r, const std::string& at, bool voice, engine::SoundLayer& layer) {
  if (!doc.is_object()) return r.TypeError(at, doc, "a layer object");
  // A voice has no frequency, "to", delay or hold, so writing one of these is reported as an
  // unknown key instead of being ignored.
  if (voice)
    ReportUnknownKeys(doc, at, {"wave", "attack", "decay", "sustain", "release", "gain", "lowpass", "highpass"}, r,
                      "a track's voice");
  else
    ReportUnknownKeys(doc, at,
                      {"wave", "frequency", "to", "delay", "attack", "decay", "sustain", "hold", "release", "gain",
                       "lowpass", "highpass"},
                      r, "a layer");
  bool ok = true;
  // The wave is the one required field; the numbers fall back to the defaults of SoundLayer.
  if (const auto it = doc.find("wave"); it != doc.end())
    ok = ReadWave(*it, r, Child(at, "wave"), layer.wave);
  else
    ok = false, r.Error(Child(at, "wave"), "is missing");
  // Hertz, the usual bounds of human hearing; used for both pitches and both filters.
  const Range hearing = Range::Between(20.0f, 20000.0f);
  const Range seconds = Range::Between(0.0f, 10.0f);
  if (!voice) {
    // `&=` does not short-circuit, so the later fields are still read and reported after one has
    // failed.
    ok &= ReadNumber(doc, "frequency", r, at, hearing, layer.frequency);
    ok &= ReadNumber(doc, "to", r, at, hearing, layer.frequencyEnd);
    ok &= ReadNumber(doc, "delay", r, at, seconds, layer.delay);
    ok &= ReadNumber(doc, "hold", r, at, seconds, layer.hold);
  }
  ok &= ReadNumber(doc, "attack", r, at, seconds, layer.attack);
  ok &= ReadNumber(doc, "decay", r, at, seconds, layer.decay);
  ok &= ReadNumber(doc, "sustain", r, at, Range::Between(0.0f, 1.0f), layer.sustain);
  ok &= ReadNumber(doc, "release", r, at, seconds, layer.release);
  ok &= ReadNumber(doc, "gain", r, at, Range::Between(0.0f, 1.0f), layer.gain);
  ok &= ReadNumber(doc, "lowpass", r, at, hearing, layer.lowpass);
  ok &= ReadNumber(doc, "highpass", r, at, hearing, layer.highpass);
  return ok;
}

}  // namespace

void Loader::ReadSounds(const Json& doc) {
  const Reporter r = R(kFile);
  ReportUnknownKeys(doc, "", {"sounds", "music"}, r, kFile);
  engine::SoundBank& bank = _content.sounds;
  std::set<std::string, std::less<>> named;
  if (const Json* sounds = RequiredEntries(doc, "sounds", r, "", "an object of sounds by name")) {
    for (const auto& [name, entry] : sounds->items()) {
      const std::string at = Child("/sounds", name);
      // Recorded before the entry is checked, so that a sound with a mistake in it is not also
      // reported as missing by the loop at the end.
      named.insert(name);
      const auto& known = GameSoundNames();
      // The contents of an unknown sound are not read, as nothing would play it.
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        r.Error(at, "the game plays no sound \"" + name + "\"");
        continue;
      }
      if (!entry.is_object()) {
        r.TypeError(at, entry, "a sound object");
        continue;
      }
      ReportUnknownKeys(entry, at, {"gain", "layers"}, r, "a sound");
      engine::NamedSound sound{name, {}};
      bool ok = ReadNumber(entry, "gain", r, at, Range::Between(0.0f, 1.0f), sound.recipe.gain);
      if (const Json* layers = RequiredList(entry, "layers", r, at, "a list of layers")) {
        if (layers->empty()) {
          r.Error(Child(at, "layers"), "is empty: a sound needs a layer");
          ok = false;
        }
        for (std::size_t i = 0; i < layers->size(); ++i) {
          // A layer that failed is still appended; that does no harm, because `ok` is then false
          // and the whole sound is dropped.
          engine::SoundLayer layer;
          ok &= ReadLayer((*layers)[i], r, Child(Child(at, "layers"), i), false, layer);
          sound.recipe.layers.push_back(layer);
        }
      } else {
        ok = false;
      }
      // One bad layer or gain drops this sound alone; the loop goes on to the others.
      if (ok) bank.sounds.push_back(std::move(sound));
    }
    // Runs inside the branch where the object was found, so a missing "sounds" does not also bring
    // one error for each name.
    for (const std::string_view name : GameSoundNames())
      if (named.find(name) == named.end()) r.Error("/sounds", "has no \"" + std::string(name) + "\": the game plays it");
  }

  // Music is optional: without the key the bank's music is left untouched.
  const auto music = doc.find("music");
  if (music == doc.end()) return;
  const std::string at = "/music";
  if (!music->is_object()) {
    r.TypeError(at, *music, "a music object");
    return;
  }
  ReportUnknownKeys(*music, at, {"tempo", "beats", "gain", "tracks"}, r, "the music");
  engine::MusicRecipe recipe;
  bool ok = ReadNumber(*music, "tempo", r, at, Range::Between(30.0f, 300.0f), recipe.tempo);
  ok &= ReadNumber(*music, "gain", r, at, Range::Between(0.0f, 1.0f), recipe.gain);
  // Beats are read before the tracks because the notes below are measured against them.
  if (ReadRequired(*music, "beats", r, at, recipe.beats) && (recipe.beats < 1 || recipe.beats > 256)) {
    r.Error(Child(at, "beats"), "must be from 1 to 256");
    ok = false;
  }
  if (const Json* tracks = RequiredList(*music, "tracks", r, at, "a list of tracks")) {
    for (std::size_t t = 0; t < tracks->size(); ++t) {
      const std::string trackAt = Child(Child(at, "tracks"), t);
      const Json& track = (*tracks)[t];
      if (!track.is_object()) {
        ok = r.TypeError(trackAt, track, "a track object");
        continue;
      }
      ReportUnknownKeys(track, trackAt, {"voice", "notes"}, r, "a track");
      engine::MusicTrack read;
      if (const auto voice = track.find("voice"); voice != track.end())
        ok &= ReadLayer(*voice, r, Child(trackAt, "voice"), true, read.voice);
      else
        ok = false, r.Error(Child(trackAt, "voice"), "is missing");
      if (const Json* notes = RequiredList(track, "notes", r, trackAt, "a list of [note, beat, beats]")) {
        for (std::size_t n = 0; n < notes->size(); ++n) {
          const std::string noteAt = Child(Child(trackAt, "notes"), n);
          const Json& note = (*notes)[n];
          // The size is tested before the elements are indexed, and their types before get() is
          // called on them, which would throw on a mismatch.
          if (!note.is_array() || note.size() != 3 || !note[0].is_string() || !note[1].is_number() ||
              !note[2].is_number()) {
            ok = r.TypeError(noteAt, note, "[note name, beat, beats]");
            continue;
          }
          const std::optional<int> midi = engine::ParseNoteName(note[0].get<std::string>());
          if (!midi) {
            ok = false;
            r.Error(Child(noteAt, std::size_t{0}), "\"" + note[0].get<std::string>() + "\" is not a note (C4, F#3, Bb2)");
            continue;
          }
          const float beat = note[1].get<float>();
          const float beats = note[2].get<float>();
          // The loop's end is excluded: with 16 beats, 15.5 is accepted and 16 is not. Written as
          // a negation so that NaN would fail too.
          if (!(beat >= 0.0f && beat < static_cast<float>(recipe.beats))) {
            ok = false;
            r.Error(Child(noteAt, std::size_t{1}), "must lie within the loop's " + std::to_string(recipe.beats) + " beats");
            continue;
          }
          // The length alone is limited, not where the note ends: in a loop of 16 beats, a note at
          // beat 15 that lasts 4 passes.
          if (!(beats > 0.0f && beats <= static_cast<float>(recipe.beats))) {
            ok = false;
            r.Error(Child(noteAt, std::size_t{2}), "must be above 0 and at most the loop's length");
            continue;
          }
          read.notes.push_back({*midi, beat, beats});
        }
      }
      recipe.tracks.push_back(std::move(read));
    }
  }
  // All or nothing: a single bad note recorded in `ok` keeps the whole recipe out of the bank.
  if (ok) bank.music = std::move(recipe);
}

}  // namespace content
