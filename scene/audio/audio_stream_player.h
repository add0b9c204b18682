#ifndef ZARVO_AUDIO_STREAM_PLAYER_H
#define ZARVO_AUDIO_STREAM_PLAYER_H

// A node that plays one stream into one bus, without position. The main thread only
// records requests; the mixing thread carries them out once per mix step and ramps every
// gain change across a block, so starting, stopping, seeking, pausing and replacing the
// stream never click. The requests are atomics; the playback itself is touched only
// under the server lock (see servers/audio/audio_shared.h).

#include <atomic>
#include <vector>

#include "scene/main/node.h"
#include "servers/audio/audio_stream.h"

class AudioStreamPlayer : public Node {
	ZARVO_CLASS(AudioStreamPlayer, Node);

public:
	enum MixTarget : int32_t {
		MIX_TARGET_STEREO,
		MIX_TARGET_SURROUND,
		MIX_TARGET_CENTER
	};

	static const int TAIL_FRAMES = 512;
	static const int FADE_FRAMES = 128;

private:
	Ref<AudioStreamPlayback> playback;
	Ref<AudioStream> stream;
	std::vector<AudioFrame> block_buffer;
	std::vector<AudioFrame> tail_buffer;
	bool tail_pending = false;

	// Exchanged between the main and the mixing thread without the lock.
	std::atomic<float> seek_request{ -1.0f };
	std::atomic<bool> mixing{ false };
	std::atomic<bool> stop_request{ false };
	std::atomic<bool> stop_first{ false };
	std::atomic<float> ramp_start_db{ 0.0f };
	std::atomic<float> pitch_scale{ 1.0f };
	std::atomic<float> volume_db{ 0.0f };
	bool autoplay = false;
	std::atomic<bool> stream_paused{ false };
	std::atomic<bool> pause_ramp_pending{ false };
	StringName bus;
	std::atomic<int> mix_target{ MIX_TARGET_STEREO };

	static void _mix_audios(void *p_self);
	void mix_callback();
	void mix_block(bool p_fade_out);
	void add_to_bus(const AudioFrame *p_frames, int p_amount);

	// Asks the playback under the server lock: the mixing thread ends it.
	bool playback_playing() const;
	void _set_playing(bool p_enable);
	bool _is_active() const;
	void _bus_layout_changed() {}

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

public:
	void set_stream(Ref<AudioStream> p_stream);
	Ref<AudioStream> get_stream() const;
	void set_volume_db(float p_volume);
	float get_volume_db() const;
	void set_pitch_scale(float p_pitch_scale);
	float get_pitch_scale() const;

	void play(float p_from_pos = 0.0f);
	void seek(float p_seconds);
	void stop();
	bool is_playing() const;
	float get_playback_position();

	void set_bus(const StringName &p_bus);
	StringName get_bus() const;
	void set_autoplay(bool p_enable);
	bool is_autoplay_enabled();
	void set_mix_target(MixTarget p_target);
	MixTarget get_mix_target() const;
	void set_stream_paused(bool p_pause);
	bool get_stream_paused() const;
	Ref<AudioStreamPlayback> get_stream_playback();

	AudioStreamPlayer();
	~AudioStreamPlayer() override;
};

// The bus the name picks for a player: the name when some bus of the server carries it
// (compared as text), else "Master". The 2D and 3D players answer the same way.
StringName audio_player_bus_or_master(const StringName &p_bus);
// Fills the hint of a "bus" property with the server's bus names.
void audio_player_validate_bus_property(PropertyInfo &p_property);

#endif // ZARVO_AUDIO_STREAM_PLAYER_H
