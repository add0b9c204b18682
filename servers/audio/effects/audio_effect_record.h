#ifndef ZARVO_AUDIO_EFFECT_RECORD_H
#define ZARVO_AUDIO_EFFECT_RECORD_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/pool_arrays.h"
#include "servers/audio/audio_effect.h"
#include "servers/audio/audio_stream.h"

class AudioEffectRecord;

// Copies each block into a ring on the mixing thread; a writer thread of its own moves the
// frames into the growing recording, so the mixing thread never allocates.
class AudioEffectRecordInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectRecordInstance, AudioEffectInstance);
	friend class AudioEffectRecord;

	// Not counted: the effect holds this instance while it is current, and its destructor
	// stops the writer and clears this pointer, so the pair never keeps itself alive.
	AudioEffectRecord *base = nullptr;
	std::atomic<bool> collecting{ false };
	// Blocks the mixing thread is storing right now: the writer, having stopped the
	// collection, waits for them before its last drain, so none is stored after it.
	std::atomic<int> storing{ 0 };
	// Set when the instance goes away, so that a writer never outlives it.
	std::atomic<bool> quit{ false };
	Thread writer_thread;
	std::vector<AudioFrame> ring;
	uint32_t ring_mask = 0;
	std::atomic<uint32_t> write_index{ 0 };
	std::atomic<uint32_t> read_index{ 0 };
	// Frames the mixing thread found no room for: it never writes over frames the writer
	// has not taken yet (read_index is stored after they are read), so a full ring drops
	// the incoming frames, and the writer counts them as lost.
	std::atomic<uint32_t> dropped_frames{ 0 };
	// Held by the writer around each append and by readers of the recording; never by
	// the mixing thread.
	Mutex data_lock;
	std::vector<float> recording_data;
	// Written by the writer thread, read by scripts on theirs.
	std::atomic<uint64_t> lost_frames{ 0 };
	bool overrun_warned = false;
	bool limit_warned = false;

	static void writer_loop(void *p_instance);
	// Moves the frames between the two indices into the recording; false once the
	// recording is full.
	bool drain();
	// Adds the frames the mixing thread dropped to the lost ones, warning once.
	void count_dropped_frames();
	void begin_recording();
	void join_writer();

public:
	// A recording stops growing at this many floats: 2^31 bytes.
	static const size_t MAX_RECORDING_FLOATS = size_t(1) << 29;

	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
	bool process_silence() const override { return true; }

	uint64_t get_lost_frames() const { return lost_frames.load(std::memory_order_acquire); }
	// Frames stored by the mix and not yet in the recording.
	uint32_t get_undrained_frames() const { return write_index.load() - read_index.load(); }

	~AudioEffectRecordInstance() override;
};

// Records what passes through its bus and hands it to scripts as an AudioStreamSample.
class AudioEffectRecord : public AudioEffect {
	ZARVO_CLASS(AudioEffectRecord, AudioEffect);
	friend class AudioEffectRecordInstance;

public:
	// The sample formats, as the sample resource numbers them.
	enum Format : int32_t {
		FORMAT_8_BITS,
		FORMAT_16_BITS,
		FORMAT_IMA_ADPCM,
	};

private:
	std::atomic<bool> recording_active{ false };
	Ref<AudioEffectRecordInstance> current_instance;
	int32_t format = FORMAT_16_BITS;

	void stop_recording();

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;

	void set_recording_active(bool p_record);
	bool is_recording_active() const;
	void set_format(int p_format);
	int get_format() const;
	// A new AudioStreamSample of the recording so far; null after an error.
	Ref<AudioStream> get_recording();

	// One channel as IMA ADPCM: a 4-byte zero header, then two codes a byte, low nibble
	// first.
	static PoolByteArray encode_ima_adpcm(const std::vector<float> &p_samples);

	~AudioEffectRecord() override;
};

#endif // ZARVO_AUDIO_EFFECT_RECORD_H
