// Turns bytes into a sample (format, loop mode and points, channels, rate and data, each
// taken as any value the bytes give) and a playback (start position, rate scale), then
// seeks and mixes across the loops. Whatever the values, every frame asked for must be
// written, each finite and within full scale, without a read outside the sample's block.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "scene/resources/audio_stream_sample.h"
#include "scene/scene_string_names.h"
#include "servers/audio_server.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Starts no thread, so nothing mixes except the calls made on the playback below.
class FuzzSampleDriver : public AudioDriver {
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

FuzzSampleDriver *driver = nullptr;
AudioServer *server = nullptr;

// The server finishes and is freed before its driver, and the class tables go last.
void release() {
	server->finish();
	free_object(server);
	server = nullptr;
	delete driver;
	driver = nullptr;
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
}

// Copies the value in the machine's byte order and moves the cursor on. With too few bytes it
// returns zero and consumes nothing, so a later, smaller field can still use them: of 3 bytes, the
// four integers before flags get 0, flags takes the first byte, and 2 remain.
template <class T>
T take(const uint8_t *&r_data, size_t &r_size) {
	T value = T();
	if (r_size >= sizeof(T)) {
		memcpy(&value, r_data, sizeof(T));
		r_data += sizeof(T);
		r_size -= sizeof(T);
	}
	return value;
}

} // namespace

// Every class is registered here, before any input, so that this work does not fall inside the
// block count that each input is checked against.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::class_exists("Object");
	atexit(release);
	ClassDB::register_class<Resource>();
	ClassDB::register_custom_instance_class<AudioServer>();
	ClassDB::register_virtual_class<AudioStream>();
	ClassDB::register_virtual_class<AudioStreamPlayback>();
	ClassDB::register_class<AudioStreamSample>();
	ClassDB::register_virtual_class<AudioStreamPlaybackSample>();
	driver = new FuzzSampleDriver;
	driver->set_singleton();
	server = new_object<AudioServer>();
	server->init();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	// Taken before the sample exists. The inner scope then drops the sample, the playback and the
	// bytes before the count is compared.
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		// The fields up to seek_to take 33 bytes in a full input, and the sample data starts right
		// after them.
		const int32_t format = take<int32_t>(p_data, p_size);
		const int32_t loop_mode = take<int32_t>(p_data, p_size);
		const int32_t loop_begin = take<int32_t>(p_data, p_size);
		const int32_t loop_end = take<int32_t>(p_data, p_size);
		const uint8_t flags = take<uint8_t>(p_data, p_size);
		const int32_t rate = take<int32_t>(p_data, p_size);
		const float rate_scale = take<float>(p_data, p_size);
		const float from = take<float>(p_data, p_size);
		const float seek_to = take<float>(p_data, p_size);
		// The data: the rest, up to 64 KiB.
		const size_t data_size = p_size < 65536 ? p_size : 65536;

		Ref<AudioStreamSample> sample;
		sample.create_new();
		sample->set_format(AudioStreamSample::Format(format));
		sample->set_loop_mode(AudioStreamSample::LoopMode(loop_mode));
		sample->set_loop_begin(loop_begin);
		sample->set_loop_end(loop_end);
		sample->set_stereo(flags & 1);
		sample->set_mix_rate(rate);
		PoolByteArray bytes;
		bytes.resize(int(data_size));
		if (data_size) {
			// The write access ends with this scope, before the bytes are handed to the sample.
			PoolByteArray::Write w = bytes.write();
			memcpy(w.ptr(), p_data, data_size);
		}
		sample->set_data(bytes);
		FUZZ_CHECK(sample->get_data().size() == int(data_size));

		Ref<AudioStreamPlayback> playback = sample->instance_playback();
		playback->start(from);
		// One cycle mixes 1574 frames in uneven blocks, so loop points fall at varying places
		// within a block. Eight rounds make two cycles.
		static const int sizes[] = { 1, 1024, 37, 512 };
		std::vector<AudioFrame> out(1024);
		for (int round = 0; round < 8; round++) {
			const int n = sizes[round % 4];
			for (AudioFrame &f : out) {
				// Frames that the mix skips stay NaN and fail the finite check.
				f = AudioFrame(NAN, NAN);
			}
			playback->mix(out.data(), rate_scale, n);
			for (int i = 0; i < n; i++) {
				FUZZ_CHECK(std::isfinite(out[size_t(i)].l) && std::isfinite(out[size_t(i)].r));
				// The small margin above 1 allows for rounding.
				FUZZ_CHECK(std::fabs(out[size_t(i)].l) <= 1.001f && std::fabs(out[size_t(i)].r) <= 1.001f);
			}
			// The frame just past the request must still be NaN, which shows that the mix stopped
			// at n. A full block has no such frame, so index 0 keeps the access inside the vector
			// and the second condition passes.
			FUZZ_CHECK(std::isnan(out[size_t(n < 1024 ? n : 0)].l) || n == 1024);
			if (round == 3) {
				playback->seek(seek_to);
			}
			// Changes the loop mode under a running playback, and rounds 6 and 7 mix with it.
			// Flags of 0x0e have bit 1 set and give mode 3.
			if (round == 5 && (flags & 2)) {
				sample->set_loop_mode(AudioStreamSample::LoopMode((flags >> 2) & 3));
			}
		}
		FUZZ_CHECK(std::isfinite(playback->get_playback_position()));
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
