/*
 * Implements the playbacks that the mixer pulls: a resampling base, a wrapper that varies another
 * stream's pitch, and the driver's captured input. The base steps a fixed-point offset through a
 * block of source frames and calls the subclass's _mix_internal for the next block; begin_resample
 * has to come before the first mix. Wrapper and microphone streams list their playbacks by raw
 * pointer, while each playback holds a reference to its stream. The stream therefore outlives its
 * playbacks, and a playback takes itself off the list when it is destroyed.
 */
#include "servers/audio/audio_stream.h"

#include <cmath>

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "core/project_settings.h"
#include "servers/audio_server.h"

void AudioStream::register_methods() {
	ClassDB::bind_method("get_length", &AudioStream::get_length);
}

// ---- Resampled playback ----

uint64_t AudioStreamPlaybackResampled::compute_increment(float p_stream_rate, float p_rate_scale, float p_target_rate, float p_global_scale) {
	const float source = p_stream_rate * p_rate_scale;
	const float target = p_target_rate * p_global_scale;
	// 44100 Hz played at 48000 Hz with both scales at 1 gives 0.91875 x 65536, cut to 60211.
	const double step = double(source) / double(target) * double(FP_LEN);
	// Written as a negated comparison so that NaN, as from 0 / 0, also ends here.
	if (!(step > 0.0) || !std::isfinite(step)) {
		// Includes a zero target: nothing sensible to step by.
		return 0;
	}
	// Compared while still a double, since converting a value too large for the integer type is
	// undefined.
	if (step >= double(MAX_INCREMENT)) {
		return MAX_INCREMENT;
	}
	return uint64_t(step);
}

// Clears the history, so nothing of an earlier run leaks into the first frames, and pulls the
// first block at once. The subclass's source therefore has to be ready to read before this call.
void AudioStreamPlaybackResampled::begin_resample() {
	for (int i = 0; i < HISTORY_FRAMES; i++) {
		internal_buffer[i] = AudioFrame(0, 0);
	}
	_mix_internal(internal_buffer + HISTORY_FRAMES, INTERNAL_BUFFER_FRAMES);
	mix_offset = 0;
}

void AudioStreamPlaybackResampled::refill() {
	// The last four frames of the old block move to the front before the new block overwrites
	// them, so the 4-point window can span the seam.
	for (int i = 0; i < HISTORY_FRAMES; i++) {
		internal_buffer[i] = internal_buffer[INTERNAL_BUFFER_FRAMES + i];
	}
	if (is_playing()) {
		_mix_internal(internal_buffer + HISTORY_FRAMES, INTERNAL_BUFFER_FRAMES);
	} else {
		// Once the source has stopped, zeros follow its last frames, and the interpolation runs
		// out into silence.
		for (int i = 0; i < INTERNAL_BUFFER_FRAMES; i++) {
			internal_buffer[HISTORY_FRAMES + i] = AudioFrame(0, 0);
		}
	}
}

void AudioStreamPlaybackResampled::mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) {
	AudioServer *server = AudioServer::get_singleton();
	// Without a server the target rate is 0, which makes the step 0 and the output silent.
	const float target_rate = server ? server->get_mix_rate() : 0.0f;
	const float global_scale = server ? server->get_global_rate_scale() : 1.0f;
	const uint64_t increment = compute_increment(get_stream_sampling_rate(), p_rate_scale, target_rate, global_scale);
	mix_with_increment(p_buffer, increment, p_frames);
}

// A 4-point, 4th-order polynomial in mu itself, running from 0 to 1 (not mu - 0.5).
static inline float interpolate(float p_y0, float p_y1, float p_y2, float p_y3, float p_mu) {
	// Sums and differences of the inner and outer pairs are shared by the coefficients, and the
	// result is evaluated by Horner's rule. Four equal inputs come back unchanged but for
	// rounding: the differences vanish, and 2 x 0.46835497 + 2 x 0.031645026 is 1.
	const float even1 = p_y1 + p_y2;
	const float odd1 = p_y2 - p_y1;
	const float even2 = p_y0 + p_y3;
	const float odd2 = p_y3 - p_y0;
	const float c0 = 0.46835497f * even1 + 0.031645026f * even2;
	const float c1 = 0.56001294f * odd1 + 0.14666238f * odd2;
	const float c2 = -0.25003877f * even1 + 0.25003877f * even2;
	const float c3 = -0.49949852f * odd1 + 0.16649936f * odd2;
	const float c4 = 0.00016095224f * even1 - 0.00016095811f * even2;
	return (((c4 * p_mu + c3) * p_mu + c2) * p_mu + c1) * p_mu + c0;
}

void AudioStreamPlaybackResampled::mix_with_increment(AudioFrame *p_buffer, uint64_t p_increment, int p_frames) {
	if (p_frames <= 0) {
		return;
	}
	// Neither the offset nor the source moves here, so a later positive step carries on from the
	// same place.
	if (p_increment == 0) {
		for (int i = 0; i < p_frames; i++) {
			p_buffer[i] = AudioFrame(0, 0);
		}
		return;
	}
	// compute_increment already keeps to this limit; a caller that passes its own step may not.
	if (p_increment > MAX_INCREMENT) {
		p_increment = MAX_INCREMENT;
	}

	for (int i = 0; i < p_frames; i++) {
		// The loop below keeps mix_offset under 256 frames, so idx is at most 255 and idx + 4 at
		// most 259, the last frame of the buffer.
		const uint32_t idx = uint32_t(mix_offset >> FP_BITS);
		const float mu = float(mix_offset & FP_MASK) / float(FP_LEN);
		const AudioFrame &y0 = internal_buffer[idx + 1];
		const AudioFrame &y1 = internal_buffer[idx + 2];
		const AudioFrame &y2 = internal_buffer[idx + 3];
		const AudioFrame &y3 = internal_buffer[idx + 4];

		p_buffer[i] = AudioFrame(interpolate(y0.l, y1.l, y2.l, y3.l, mu), interpolate(y0.r, y1.r, y2.r, y3.r, mu));

		mix_offset += p_increment;
		// A step can cross several blocks: the largest, 1024 frames, takes four refills. Each
		// block is still pulled in turn, so the source advances by all the frames skipped.
		while ((mix_offset >> FP_BITS) >= INTERNAL_BUFFER_FRAMES) {
			refill();
			mix_offset -= uint64_t(INTERNAL_BUFFER_FRAMES) << FP_BITS;
		}
	}
}

// ---- Random pitch ----

void AudioStreamRandomPitch::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_audio_stream", &AudioStreamRandomPitch::set_audio_stream);
	ClassDB::bind_method("get_audio_stream", &AudioStreamRandomPitch::get_audio_stream);
	ClassDB::bind_method("set_random_pitch", &AudioStreamRandomPitch::set_random_pitch);
	ClassDB::bind_method("get_random_pitch", &AudioStreamRandomPitch::get_random_pitch);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "audio_stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"),
			"set_audio_stream", "get_audio_stream");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "random_pitch", PROPERTY_HINT_RANGE, "1,16,0.01"),
			"set_random_pitch", "get_random_pitch");
}

void AudioStreamRandomPitch::set_audio_stream(const Ref<AudioStream> &p_audio_stream) {
	// A stream that plays itself, directly or through other random-pitch streams, would
	// recurse without end in every call that asks its inner stream (and never be freed).
	// The chain below is finite: every link was checked the same way when it was set.
	for (const AudioStreamRandomPitch *inner = Object::cast_to<AudioStreamRandomPitch>(p_audio_stream.ptr()); inner;
			inner = Object::cast_to<AudioStreamRandomPitch>(inner->audio_stream.ptr())) {
		ERR_FAIL_COND_MSG(inner == this, "A random pitch stream cannot contain itself.");
	}
	audio_stream = p_audio_stream;
	if (audio_stream.is_valid()) {
		// The mixing thread reads a playback's inner playback in start and may release one
		// there.
		const AudioLock lock;
		for (Set<AudioStreamPlaybackRandomPitch *>::Element *e = playbacks.front(); e; e = e->next()) {
			// Only inner_playback is replaced. A playback that is sounding keeps the old one in
			// playing until its next start.
			e->get()->inner_playback = audio_stream->instance_playback();
		}
	}
}

Ref<AudioStream> AudioStreamRandomPitch::get_audio_stream() const {
	return audio_stream;
}

void AudioStreamRandomPitch::set_random_pitch(float p_pitch) {
	// From 1 upwards, the range from 1 / random_pitch to random_pitch is in order and the division
	// in start is sound.
	if (p_pitch < 1.0f) {
		p_pitch = 1.0f;
	}
	// Drawn from on the mixing thread, at every start.
	const AudioLock lock;
	random_pitch = p_pitch;
}

float AudioStreamRandomPitch::get_random_pitch() const {
	return random_pitch;
}

Ref<AudioStreamPlayback> AudioStreamRandomPitch::instance_playback() {
	Ref<AudioStreamPlaybackRandomPitch> playback;
	playback.create_new();
	if (audio_stream.is_valid()) {
		playback->inner_playback = audio_stream->instance_playback();
	}
	{
		const AudioLock lock;
		// The set holds plain pointers, because references there and back would keep stream and
		// playback alive for ever.
		playbacks.insert(playback.ptr());
	}
	playback->random_pitch_stream = Ref<AudioStreamRandomPitch>(this);
	return playback;
}

String AudioStreamRandomPitch::get_stream_name() const {
	if (audio_stream.is_valid()) {
		return "Random: " + audio_stream->get_name();
	}
	return "RandomPitch";
}

// The inner stream's own length; the pitch drawn by a playback is not counted in.
float AudioStreamRandomPitch::get_length() const {
	return audio_stream.is_valid() ? audio_stream->get_length() : 0.0f;
}

AudioStreamRandomPitch::AudioStreamRandomPitch() {
}

AudioStreamRandomPitch::~AudioStreamRandomPitch() {
	audio_stream.unref();
	playbacks.clear();
}

void AudioStreamPlaybackRandomPitch::start(float p_from_pos) {
	{
		const AudioLock lock;
		// Takes up whatever set_audio_stream installed since the last start. The lock matters
		// because that method may replace the reference from another thread.
		playing = inner_playback;
	}
	const float range_to = random_pitch_stream.is_valid() ? random_pitch_stream->random_pitch : 1.0f;
	const float range_from = 1.0f / range_to;
	// The factor is 2 to the power of -32, which brings a 32-bit draw into the range 0 to 1.
	const float u = float(Math::rand()) * (1.0f / 4294967296.0f);
	// Even over the ratio, not over musical intervals: with random_pitch 2 the range is 0.5 to 2,
	// a u of 0.5 gives 1.25, and two thirds of the range lie above the original pitch.
	pitch_scale = u * (range_to - range_from) + range_from;
	if (playing.is_valid()) {
		playing->start(p_from_pos);
	}
}

// playing is null until the first start with a stream set. Until then stop and seek do nothing,
// and the queries below report a stopped playback at position 0.
void AudioStreamPlaybackRandomPitch::stop() {
	if (playing.is_valid()) {
		playing->stop();
	}
}

bool AudioStreamPlaybackRandomPitch::is_playing() const {
	return playing.is_valid() ? playing->is_playing() : false;
}

int AudioStreamPlaybackRandomPitch::get_loop_count() const {
	return playing.is_valid() ? playing->get_loop_count() : 0;
}

float AudioStreamPlaybackRandomPitch::get_playback_position() const {
	return playing.is_valid() ? playing->get_playback_position() : 0.0f;
}

void AudioStreamPlaybackRandomPitch::seek(float p_time) {
	if (playing.is_valid()) {
		playing->seek(p_time);
	}
}

void AudioStreamPlaybackRandomPitch::mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) {
	if (playing.is_valid()) {
		// The two scales multiply: a rate scale of 1.5 with a drawn pitch of 1.2 runs the inner
		// playback at 1.8.
		playing->mix(p_buffer, p_rate_scale * pitch_scale, p_frames);
		return;
	}
	for (int i = 0; i < p_frames; i++) {
		p_buffer[i] = AudioFrame(0, 0);
	}
}

AudioStreamPlaybackRandomPitch::~AudioStreamPlaybackRandomPitch() {
	if (random_pitch_stream.is_valid()) {
		const AudioLock lock;
		// Has to happen before the references are dropped, or set_audio_stream could reach a
		// destroyed playback through the set.
		random_pitch_stream->playbacks.erase(this);
	}
	playing.unref();
	inner_playback.unref();
	// This may free the stream, so it comes after the last use of its set.
	random_pitch_stream.unref();
}

// ---- Microphone ----

Ref<AudioStreamPlayback> AudioStreamMicrophone::instance_playback() {
	Ref<AudioStreamPlaybackMicrophone> playback;
	playback.create_new();
	{
		const AudioLock lock;
		playbacks.insert(playback.ptr());
	}
	playback->microphone = Ref<AudioStreamMicrophone>(this);
	playback->active = false;
	return playback;
}

void AudioStreamPlaybackMicrophone::start(float p_from_pos) {
	(void)p_from_pos;
	// A repeated start is ignored, which keeps each successful capture_start matched by a single
	// capture_stop.
	if (active) {
		return;
	}
	ProjectSettings *settings = ProjectSettings::get_singleton();
	// The setting must both exist and be true; otherwise the playback stays inactive.
	const bool enabled = settings && settings->has_setting("audio/enable_audio_input") &&
			bool(settings->get_setting("audio/enable_audio_input"));
	if (!enabled) {
		WARN_PRINT("Need to enable Project settings > Audio > Enable Audio Input option to use capturing.");
		return;
	}
	// Reset before begin_resample, which already reads captured samples from this position.
	read_position = 0;
	AudioDriver *driver = AudioDriver::get_singleton();
	if (!driver || driver->capture_start() != OK) {
		return;
	}
	// Set only once the driver has accepted the capture, so stop never ends a capture that this
	// playback did not begin.
	active = true;
	begin_resample();
}

void AudioStreamPlaybackMicrophone::stop() {
	if (active) {
		AudioDriver *driver = AudioDriver::get_singleton();
		if (driver) {
			driver->capture_stop();
		}
		active = false;
	}
}

// Captured samples are taken to be at the driver's mix rate. Without a driver the rate is 0, which
// mixes silence.
float AudioStreamPlaybackMicrophone::get_stream_sampling_rate() {
	AudioDriver *driver = AudioDriver::get_singleton();
	return driver ? float(driver->get_mix_rate()) : 0.0f;
}

void AudioStreamPlaybackMicrophone::_mix_internal(AudioFrame *p_buffer, int p_frames) {
	AudioDriver *driver = AudioDriver::get_singleton();
	if (!driver) {
		for (int i = 0; i < p_frames; i++) {
			p_buffer[i] = AudioFrame(0, 0);
		}
		return;
	}
	// Held until the block is copied, so that the capture buffer, its fill count and the rate
	// belong together.
	driver->lock();

	const Vector<int32_t> buf = driver->get_capture_buffer();
	const unsigned int size = unsigned(buf.size());
	const unsigned int count = driver->get_capture_size();
	const unsigned int rate = unsigned(driver->get_mix_rate());
	// About 50 ms of stereo, counted in single values: at 48000 Hz, 2400 frames or 4800 values. A
	// small buffer lowers this to half its size.
	unsigned int delay = 2 * (rate / 20);
	if (size / 2 < delay) {
		delay = size / 2;
	}

	// Stays silent, with reading held at the start, until the driver reports at least delay
	// values; this gives the reader a lead to draw on.
	if (delay > count) {
		for (int i = 0; i < p_frames; i++) {
			p_buffer[i] = AudioFrame(0, 0);
		}
		read_position = 0;
	} else {
		const int32_t *data = buf.ptr();
		for (int i = 0; i < p_frames; i++) {
			// When the reader has caught up with the count, the rest is silence and read_position
			// stays, so reading resumes there.
			if (read_position < count && read_position < size) {
				// The sample is the upper 16 bits, taken as signed: 0x40000000 gives 16384, which
				// becomes 0.5.
				const float l = float(int16_t(uint32_t(data[read_position]) >> 16)) * (1.0f / 32768.0f);
				read_position++;
				// Wrapped after each value rather than each frame, so the right sample is never
				// read past the end, even with an odd size.
				if (read_position >= size) {
					read_position = 0;
				}
				const float r = float(int16_t(uint32_t(data[read_position]) >> 16)) * (1.0f / 32768.0f);
				read_position++;
				if (read_position >= size) {
					read_position = 0;
				}
				p_buffer[i] = AudioFrame(l, r);
			} else {
				p_buffer[i] = AudioFrame(0, 0);
			}
		}
	}

	driver->unlock();
}

AudioStreamPlaybackMicrophone::~AudioStreamPlaybackMicrophone() {
	if (microphone.is_valid()) {
		const AudioLock lock;
		microphone->playbacks.erase(this);
	}
	// Ends a capture that is still running and does nothing for an inactive playback. Called from
	// a destructor, it runs this class's own stop.
	stop();
	microphone.unref();
}
