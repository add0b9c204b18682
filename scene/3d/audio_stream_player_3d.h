#ifndef ZARVO_AUDIO_STREAM_PLAYER_3D_H
#define ZARVO_AUDIO_STREAM_PLAYER_3D_H

// A stream played at a point of the 3D world. Every listening camera of the world (or the
// listener node of its viewport) hears it attenuated by distance, panned over the
// speakers, darkened by a high shelf as it fades, routed by the area it stands in and
// pitched by the Doppler effect. The physics step computes one output per listener; the
// mixing thread ramps each listener's gains and glides its filter from the step before.

#include <atomic>

#include "scene/3d/spatial.h"
#include "scene/3d/spatial_velocity_tracker.h"
#include "scene/audio/audio_positional_playback.h"
#include "servers/audio/audio_biquad_filter.h"

class Viewport;

class AudioStreamPlayer3D : public Spatial {
	ZARVO_CLASS(AudioStreamPlayer3D, Spatial);

public:
	enum AttenuationModel : int32_t {
		ATTENUATION_INVERSE_DISTANCE,
		ATTENUATION_INVERSE_SQUARE_DISTANCE,
		ATTENUATION_LOGARITHMIC,
		ATTENUATION_DISABLED,
	};

	enum OutOfRangeMode : int32_t {
		OUT_OF_RANGE_MIX,
		OUT_OF_RANGE_PAUSE,
	};

	enum DopplerTracking : int32_t {
		DOPPLER_TRACKING_DISABLED,
		DOPPLER_TRACKING_IDLE_STEP,
		DOPPLER_TRACKING_PHYSICS_STEP,
	};

	enum {
		MAX_OUTPUTS = 8,
		MAX_INTERSECT_AREAS = 32,
	};

	struct ListenerOutput3D {
		AudioBiquadFilter filter;
		// 2k and 2k + 1 filter the left and right channel of channel pair k.
		AudioBiquadFilter::Section filter_processors[8];
		AudioFrame gains[4];
		float filter_gain = 0.0f;
		float pitch_scale = 1.0f;
		int target_bus = -1;
		int reverb_bus = -1;
		AudioFrame reverb_gains[4];
		// Only compared between steps, never followed from the mixing thread.
		const Viewport *listener = nullptr;
	};

	// Speaker-placement panning: each speaker's gain grows with how closely it faces the
	// source, shared among speakers that face the same way, normalised to unit power.
	class Spcap {
	public:
		struct Speaker {
			Vector3 direction;
			float effective_speaker_count = 0.0f;
			float squared_gain = 0.0f;
		};

	private:
		Speaker speakers[7];
		int speaker_count = 0;

	public:
		Spcap(int p_speaker_count, const Vector3 *p_directions);
		void calculate(const Vector3 &p_source_direction, float p_tightness, int p_volume_count, float *r_volumes);
		const Speaker &get_speaker(int p_index) const { return speakers[p_index]; }
	};

private:
	ListenerOutput3D listener_outputs[MAX_OUTPUTS];
	int listener_output_count = 0;
	std::atomic<bool> outputs_fresh{ false };
	ListenerOutput3D last_outputs[MAX_OUTPUTS];
	int last_output_count = 0;

	AudioPositionalPlayback state;
	AttenuationModel attenuation_model = ATTENUATION_INVERSE_DISTANCE;
	float unit_db = 0.0f;
	float unit_size = 1.0f;
	float max_db = 3.0f;
	bool autoplay = false;
	uint32_t area_mask = 1;
	bool emission_angle_enabled = false;
	float emission_angle = 45.0f;
	float emission_angle_filter_attenuation_db = -12.0f;
	std::atomic<float> attenuation_filter_cutoff_hz{ 5000.0f };
	float attenuation_filter_db = -24.0f;
	float max_distance = 0.0f;
	Ref<SpatialVelocityTracker> velocity_tracker;
	DopplerTracking doppler_tracking = DOPPLER_TRACKING_DISABLED;
	std::atomic<int> out_of_range_mode{ OUT_OF_RANGE_MIX };

	static void _mix_audios(void *p_self);
	void mix_callback();
	// False, after the report, when the node has no world.
	bool compute_listener_outputs();

	void _set_playing(bool p_enable);
	bool _is_active() const;
	void _bus_layout_changed() {}

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

public:
	// The level in dB at a distance, limited from above by max_db.
	float _get_attenuation_db(float p_distance) const;

	void set_stream(Ref<AudioStream> p_stream);
	Ref<AudioStream> get_stream() const;
	void set_unit_db(float p_volume);
	float get_unit_db() const;
	void set_unit_size(float p_volume);
	float get_unit_size() const;
	void set_max_db(float p_boost);
	float get_max_db() const;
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
	void set_max_distance(float p_metres);
	float get_max_distance() const;
	void set_area_mask(uint32_t p_mask);
	uint32_t get_area_mask() const;
	void set_emission_angle(float p_angle);
	float get_emission_angle() const;
	void set_emission_angle_enabled(bool p_enable);
	bool is_emission_angle_enabled() const;
	void set_emission_angle_filter_attenuation_db(float p_angle_attenuation_db);
	float get_emission_angle_filter_attenuation_db() const;
	void set_attenuation_filter_cutoff_hz(float p_hz);
	float get_attenuation_filter_cutoff_hz() const;
	void set_attenuation_filter_db(float p_db);
	float get_attenuation_filter_db() const;
	void set_attenuation_model(AttenuationModel p_model);
	AttenuationModel get_attenuation_model() const;
	void set_out_of_range_mode(OutOfRangeMode p_mode);
	OutOfRangeMode get_out_of_range_mode() const;
	void set_doppler_tracking(DopplerTracking p_tracking);
	DopplerTracking get_doppler_tracking() const;
	void set_stream_paused(bool p_pause);
	bool get_stream_paused() const;
	Ref<AudioStreamPlayback> get_stream_playback();

	// What the last physics step published, for inspection.
	int get_listener_output_count() const { return listener_output_count; }
	const ListenerOutput3D &get_listener_output(int p_index) const { return listener_outputs[p_index]; }

	AudioStreamPlayer3D();
	~AudioStreamPlayer3D() override;
};

#endif // ZARVO_AUDIO_STREAM_PLAYER_3D_H
