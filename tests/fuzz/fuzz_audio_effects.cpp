// Bytes pick a bus effect and its parameters (raw float bits, so NaN, infinities, huge
// and negative values all come up), then eight blocks of audio from the rest. Every
// block must write every frame of the destination and nothing may crash.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "servers/audio/effects/audio_effect_amplify.h"
#include "servers/audio/effects/audio_effect_capture.h"
#include "servers/audio/effects/audio_effect_chorus.h"
#include "servers/audio/effects/audio_effect_compressor.h"
#include "servers/audio/effects/audio_effect_delay.h"
#include "servers/audio/effects/audio_effect_distortion.h"
#include "servers/audio/effects/audio_effect_eq.h"
#include "servers/audio/effects/audio_effect_filter.h"
#include "servers/audio/effects/audio_effect_limiter.h"
#include "servers/audio/effects/audio_effect_panner.h"
#include "servers/audio/effects/audio_effect_phaser.h"
#include "servers/audio/effects/audio_effect_pitch_shift.h"
#include "servers/audio/effects/audio_effect_record.h"
#include "servers/audio/effects/audio_effect_reverb.h"
#include "servers/audio/effects/audio_effect_spectrum_analyzer.h"
#include "servers/audio/effects/audio_effect_stereo_enhance.h"
#include "servers/audio/effects/audio_stream_generator.h"
#include "servers/audio_server.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// A driver without an audio thread: start and finish are empty, so blocks are processed only when
// the target asks for them. The mutex is real, and the rate and speaker mode are fixed, so an
// input gives the same run each time.
class FuzzEffectsDriver : public AudioDriver {
	Mutex mutex;

public:
	const char *get_name() const override { return "Fuzz"; }
	Error init() override { return OK; }
	void start() override {}
	int get_mix_rate() const override { return 44100; }
	AudioServer::SpeakerMode get_speaker_mode() const override { return AudioServer::SPEAKER_MODE_STEREO; }
	void lock() override { mutex.lock(); }
	void unlock() override { mutex.unlock(); }
	void finish() override {}
};

FuzzEffectsDriver *driver = nullptr;
AudioServer *server = nullptr;

// A NaN with a payload no effect makes: a frame still holding it was not written.
const uint32_t UNWRITTEN = 0x7fa5a5a5u;

// Compares bits, not values: a NaN is unequal even to itself, and an effect may rightly output
// some other NaN, which must not count as unwritten.
bool unwritten(float p_value) {
	uint32_t bits;
	memcpy(&bits, &p_value, sizeof(bits));
	return bits == UNWRITTEN;
}

// Reading past the end gives zeros instead of failing, so a short input still yields a full set of
// parameters, and pos never passes size.
struct Reader {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	// The first byte is the highest: 3f 80 00 00 becomes 0x3f800000, which is 1.0. If the input
	// ends after the 3f, zeros fill the rest and the value is 0.5.
	float real() {
		uint32_t bits = 0;
		for (int i = 0; i < 4; i++) {
			bits = (bits << 8) | byte();
		}
		float value;
		memcpy(&value, &bits, sizeof(value));
		return value;
	}
};

// Kinds 0 to 23 are effects; 24 is the stream generator, driven apart.
const int KINDS = 25;
// make_effect has no case for this kind and would return a high shelf filter, so both callers test
// for it first.
const int GENERATOR_KIND = 24;

// Every kind first takes five floats and a selector, 21 bytes, whether it uses them or not, so
// these sit at the same offsets for all kinds. Compressor, delay, pitch shift and reverb then read
// up to 8 bytes more. A new kind that reads further must keep its parameters below the replay
// offset of 40 in LLVMFuzzerTestOneInput.
Ref<AudioEffect> make_effect(Reader &r, uint8_t kind) {
	const float p0 = r.real(), p1 = r.real(), p2 = r.real(), p3 = r.real(), p4 = r.real();
	// Signed on purpose of range: byte 0xff gives -1, so the setters that take the selector as an
	// enum also see negative values, from -128 to 127.
	const int selector = int(int8_t(r.byte()));
	switch (kind) {
		case 0: {
			Ref<AudioEffectAmplify> e(new_object<AudioEffectAmplify>());
			e->set_volume_db(p0);
			return e;
		}
		case 1: {
			Ref<AudioEffectPanner> e(new_object<AudioEffectPanner>());
			e->set_pan(p0);
			return e;
		}
		case 2: {
			Ref<AudioEffectStereoEnhance> e(new_object<AudioEffectStereoEnhance>());
			e->set_pan_pullout(p0);
			e->set_time_pullout(p1);
			e->set_surround(p2);
			return e;
		}
		case 3: {
			Ref<AudioEffectDistortion> e(new_object<AudioEffectDistortion>());
			e->set_mode(AudioEffectDistortion::Mode(selector));
			e->set_pre_gain(p0);
			e->set_post_gain(p1);
			e->set_keep_hf_hz(p2);
			e->set_drive(p3);
			return e;
		}
		case 4: {
			Ref<AudioEffectLimiter> e(new_object<AudioEffectLimiter>());
			e->set_threshold_db(p0);
			e->set_ceiling_db(p1);
			e->set_soft_clip_db(p2);
			e->set_soft_clip_ratio(p3);
			return e;
		}
		case 5: {
			Ref<AudioEffectCapture> e(new_object<AudioEffectCapture>());
			e->set_buffer_length(p0);
			return e;
		}
		case 6: {
			Ref<AudioEffectCompressor> e(new_object<AudioEffectCompressor>());
			e->set_threshold(p0);
			e->set_ratio(p1);
			e->set_gain(p2);
			e->set_attack_us(p3);
			e->set_release_ms(p4);
			// The mix comes from the bytes after the selector, since the five shared floats are
			// already used up.
			e->set_mix(r.real());
			e->set_sidechain(selector & 1 ? "Master" : "");
			return e;
		}
		case 7:
		case 8:
		case 9: {
			Ref<AudioEffectEQ> e;
			if (kind == 7) {
				e = Ref<AudioEffectEQ>(new_object<AudioEffectEQ6>());
			} else if (kind == 8) {
				e = Ref<AudioEffectEQ>(new_object<AudioEffectEQ10>());
			} else {
				e = Ref<AudioEffectEQ>(new_object<AudioEffectEQ21>());
			}
			// Neighbouring bands get different gains: even bands take p1, odd ones p0.
			for (int i = 0; i < e->get_band_count(); i++) {
				e->set_band_gain_db(i, i % 2 ? p0 : p1);
			}
			return e;
		}
		case 17: {
			Ref<AudioEffectDelay> e(new_object<AudioEffectDelay>());
			e->set_dry(p0);
			e->set_tap1_delay_ms(p1);
			e->set_tap2_delay_ms(p2);
			e->set_feedback_delay_ms(p3);
			e->set_feedback_lowpass(p4);
			e->set_tap1_pan(r.real());
			e->set_feedback_level_db(r.real());
			// Bit 0 switches the feedback and bit 1 the second tap, so a selector of 2 gives the
			// tap alone and 3 gives both.
			e->set_feedback_active(selector & 1);
			e->set_tap2_active(selector & 2);
			return e;
		}
		case 18: {
			Ref<AudioEffectChorus> e(new_object<AudioEffectChorus>());
			// The mask keeps the count between 1 and 4, for negative selectors too: -1 & 3 is 3,
			// which gives 4 voices. The loop below sets four voices whatever the count.
			e->set_voice_count(1 + (selector & 3));
			for (int v = 0; v < 4; v++) {
				e->set_voice_delay_ms(v, v & 1 ? p0 : p1);
				e->set_voice_depth_ms(v, v & 1 ? p1 : p2);
				e->set_voice_rate_hz(v, p3);
				// Voices 2 and 3 take their cutoff from the input; voices 0 and 1 get exactly
				// zero.
				e->set_voice_cutoff_hz(v, v & 2 ? p4 : 0.0f);
				e->set_voice_pan(v, p2);
			}
			return e;
		}
		case 19: {
			Ref<AudioEffectPhaser> e(new_object<AudioEffectPhaser>());
			e->set_range_min_hz(p0);
			e->set_range_max_hz(p1);
			e->set_rate_hz(p2);
			e->set_feedback(p3);
			e->set_depth(p4);
			return e;
		}
		case 20: {
			Ref<AudioEffectReverb> e(new_object<AudioEffectReverb>());
			e->set_predelay_msec(p0);
			e->set_predelay_feedback(p1);
			e->set_room_size(p2);
			e->set_damping(p3);
			e->set_spread(p4);
			e->set_hpf(r.real());
			return e;
		}
		case 21: {
			Ref<AudioEffectPitchShift> e(new_object<AudioEffectPitchShift>());
			e->set_pitch_scale(p0);
			e->set_oversampling(int(int8_t(r.byte())));
			// The remainder keeps the sign of the selector: 8 gives 2 but -7 gives -1. Sizes from
			// -5 to 5 therefore reach the setter, not just 0 to 5.
			e->set_fft_size(AudioEffectPitchShift::FFT_Size(selector % 6));
			return e;
		}
		case 22: {
			Ref<AudioEffectSpectrumAnalyzer> e(new_object<AudioEffectSpectrumAnalyzer>());
			e->set_buffer_length(p0);
			e->set_tap_back_pos(p1);
			e->set_fft_size(AudioEffectSpectrumAnalyzer::FFT_Size(selector % 6));
			return e;
		}
		case 23: {
			Ref<AudioEffectRecord> e(new_object<AudioEffectRecord>());
			e->set_format(selector);
			return e;
		}
		// Kinds 10 to 16 land here, the gap between the cases above. They differ only in the class
		// made and share the base class's four setters.
		default: {
			Ref<AudioEffectFilter> e;
			switch (kind) {
				case 10: e = Ref<AudioEffectFilter>(new_object<AudioEffectFilter>()); break;
				case 11: e = Ref<AudioEffectFilter>(new_object<AudioEffectHighPassFilter>()); break;
				case 12: e = Ref<AudioEffectFilter>(new_object<AudioEffectBandPassFilter>()); break;
				case 13: e = Ref<AudioEffectFilter>(new_object<AudioEffectNotchFilter>()); break;
				case 14: e = Ref<AudioEffectFilter>(new_object<AudioEffectBandLimitFilter>()); break;
				case 15: e = Ref<AudioEffectFilter>(new_object<AudioEffectLowShelfFilter>()); break;
				default: e = Ref<AudioEffectFilter>(new_object<AudioEffectHighShelfFilter>()); break;
			}
			e->set_cutoff(p0);
			e->set_resonance(p1);
			e->set_gain(p2);
			e->set_db(AudioEffectFilter::FilterDB(selector));
			return e;
		}
	}
}

// What the setup made goes before the process ends, so that the leak check at exit sees
// only what an input left behind.
void release() {
	// The setup registers this function before it makes the server, so the pointer can still be
	// null. The server finishes and is freed while its driver still exists.
	if (server) {
		server->finish();
		free_object(server);
		server = nullptr;
	}
	delete driver;
	driver = nullptr;
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
}

// Pushes, starts, mixes and clears a generator's playback at a rate and length from the
// input: every pushed frame stays inside the ring, every mixed frame is written.
void run_generator(Reader &r) {
	Ref<AudioStreamGenerator> g(new_object<AudioStreamGenerator>());
	g->set_mix_rate(r.real());
	g->set_buffer_length(r.real());
	Ref<AudioStreamGeneratorPlayback> p = g->instance_playback();
	std::vector<AudioFrame> out(1024);
	// Ends after 16 operations or when the input runs out; the last operation may still read zeros
	// past the end.
	for (int step = 0; step < 16 && r.pos < r.size; step++) {
		const uint8_t op = r.byte() % 6;
		// Values 0 to 4 are the named cases and 5 falls to the default, which mixes.
		switch (op) {
			case 0: p->push_frame(Vector2(r.real(), r.real())); break;
			case 1: {
				PoolVector2Array chunk;
				// Lengths run from 0 to 2040 in steps of 8, so empty chunks and ones longer than a
				// mix block both occur.
				chunk.resize(int(r.byte()) * 8);
				p->push_buffer(chunk);
			} break;
			case 2: p->start(0.0f); break;
			case 3: p->stop(); break;
			case 4: p->clear_buffer(); break;
			default: {
				// The whole block is marked again before each mix, or frames left from an earlier
				// mix would hide ones this mix skipped.
				float mark;
				memcpy(&mark, &UNWRITTEN, sizeof(mark));
				for (AudioFrame &f : out) {
					f = AudioFrame(mark, mark);
				}
				p->mix(out.data(), r.real(), 1024);
				for (const AudioFrame &f : out) {
					FUZZ_CHECK(!unwritten(f.l) && !unwritten(f.r));
				}
			} break;
		}
		// Checked after every operation, so a wrong count is caught at the step that caused it.
		FUZZ_CHECK(p->get_frames_available() >= 0);
	}
}

} // namespace

// Runs once, before the first input. The string names, the pool table and the core names come
// first because the class records and the server are built on them.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	atexit(release);
	ClassDB::register_class<Resource>();
	ClassDB::register_custom_instance_class<AudioServer>();
	driver = new FuzzEffectsDriver;
	// The driver is in place before the server is made and started.
	driver->set_singleton();
	server = new_object<AudioServer>();
	server->init();
	// Every class record is made here, before any input.
	for (int kind = 0; kind < KINDS; kind++) {
		uint8_t pick = uint8_t(kind);
		// The kind is passed separately, so this single byte becomes the top byte of p0 and every
		// other parameter is zero.
		Reader r{ &pick, 1 };
		if (kind == GENERATOR_KIND) {
			Ref<AudioStreamGenerator> g(new_object<AudioStreamGenerator>());
			Ref<AudioStreamPlayback> p = g->instance_playback();
			continue;
		}
		Ref<AudioEffect> e = make_effect(r, uint8_t(kind));
		Ref<AudioEffectInstance> ins = e->instance();
	}
	return 0;
}

// Byte 0 picks the kind, the parameters follow, and the rest is audio. The same instance processes
// all eight blocks, so what it keeps from one block carries into the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const int frames = 1024;
	std::vector<AudioFrame> src(frames), dst(frames);
	{
		Reader r{ p_data, p_size };
		const uint8_t kind = r.byte() % KINDS;
		if (kind == GENERATOR_KIND) {
			run_generator(r);
			return 0;
		}
		Ref<AudioEffect> effect = make_effect(r, kind);
		Ref<AudioEffectInstance> ins = effect->instance();
		if (ins.is_null()) {
			return 0; // a capture whose length gives no ring
		}
		for (int block = 0; block < 8; block++) {
			for (int i = 0; i < frames; i++) {
				src[size_t(i)] = AudioFrame(r.real(), r.real());
				// Offset 40 lies past the parameters of every kind, which end at byte 30 at the
				// latest. A 100-byte input thus repeats bytes 40 to 99, while one of 40 bytes or
				// fewer goes on with zeros.
				if (r.pos >= p_size) {
					r.pos = p_size > 40 ? 40 : p_size; // replay the audio part
				}
				// An effect that passes its input through would copy the mark into the
				// destination, and a written frame would look unwritten. Such source frames are
				// replaced.
				if (unwritten(src[size_t(i)].l) || unwritten(src[size_t(i)].r)) {
					src[size_t(i)] = AudioFrame();
				}
				float mark;
				memcpy(&mark, &UNWRITTEN, sizeof(mark));
				dst[size_t(i)] = AudioFrame(mark, mark);
			}
			server->lock();
			ins->process(src.data(), dst.data(), frames);
			server->unlock();
			for (int i = 0; i < frames; i++) {
				FUZZ_CHECK(!unwritten(dst[size_t(i)].l) && !unwritten(dst[size_t(i)].r));
			}
			// Only the analyzer has this query. Its arguments come from the audio bytes, so each
			// query also shifts where the next block starts reading.
			if (kind == 22) {
				Ref<AudioEffectSpectrumAnalyzerInstance> spectrum = ins;
				const Vector2 v = spectrum->get_magnitude_for_frequency_range(r.real(), r.real(),
						AudioEffectSpectrumAnalyzerInstance::MagnitudeMode(int8_t(r.byte())));
				(void)v;
			}
		}
	}
	return 0;
}
