/*
 * Mixes sound in fixed blocks through an ordered list of buses and hands the result to the audio
 * driver as 32-bit samples. The driver calls process_output, which leads to _driver_process; that
 * copies out what is left of the last block and calls mix_step whenever it runs dry. A step lets
 * the mix callbacks run, then works from the last bus to the first, each bus adding its result to
 * one of lower index, until bus 0 holds the output. Bus edits are made under the driver's lock,
 * and their change signal is sent after it is released. AudioBusLayout stores the same buses as a
 * resource, with one property key per field.
 */
#include "servers/audio_server.h"

#include <cmath>
#include <cstring>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/key_index.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "servers/audio/effects/audio_effect_compressor.h"

// The index check of a bus's channels. The list counts in size_t and the index is an int,
// so the comparison is made here; the report names the size as the list gives it.
#define ERR_FAIL_CHANNEL_INDEX_V(m_index, m_bus, m_retval)                                                              \
	do {                                                                                                                  \
		if (unlikely((m_index) < 0 || size_t(m_index) >= buses[m_bus]->channels.size())) {                               \
			report_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, int64_t(buses[m_bus]->channels.size()), _STR(m_index), \
					_STR(buses[m_bus]->channels.size()));                                                                 \
			return m_retval;                                                                                              \
		}                                                                                                                 \
	} while (0)

AudioDriver *AudioDriver::singleton = nullptr;

// Only the registered driver clears the pointer, so destroying another one leaves the driver in
// use in place.
AudioDriver::~AudioDriver() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

Array AudioDriver::get_device_list() {
	Array list;
	list.push_back(String("Default"));
	return list;
}

String AudioDriver::get_device() {
	return "Default";
}

Array AudioDriver::capture_get_device_list() {
	Array list;
	list.push_back(String("Default"));
	return list;
}

// The size and the start time of the request are noted before mixing, because get_time_to_next_mix
// and get_time_since_last_mix work from them. The time spent mixing therefore counts as time since
// the last mix. With no server the buffer is left as it was.
void AudioDriver::process_output(int p_frames, int32_t *p_buffer, bool p_untouched) {
	last_mix_frames = uint64_t(p_frames);
	if (OS::get_singleton()) {
		last_mix_ticks = OS::get_singleton()->get_ticks_usec();
	}
	if (AudioServer::get_singleton()) {
		AudioServer::get_singleton()->_driver_process(p_frames, p_buffer, p_untouched);
	}
}

AudioServer *AudioServer::singleton = nullptr;

// A channel here is a left and right pair, since each mix buffer holds stereo frames. 5.1 sound
// has six outputs and so needs three channels; _driver_process writes two samples per channel.
int AudioServer::get_channel_count_for(SpeakerMode p_mode) {
	switch (p_mode) {
		case SPEAKER_MODE_STEREO:
			return 1;
		case SPEAKER_SURROUND_31:
			return 2;
		case SPEAKER_SURROUND_51:
			return 3;
		case SPEAKER_SURROUND_71:
			return 4;
	}
	// Reached only by a value outside the enum: it is reported and treated as stereo.
	ERR_FAIL_V(1);
}

int AudioServer::get_channel_count() const {
	return get_channel_count_for(get_speaker_mode());
}

AudioDriver *AudioServer::driver() const {
	return AudioDriver::get_singleton();
}

// ---- Life cycle ----

void AudioServer::init() {
	// The order matters: the block size and channel count must be known before the first bus is
	// made, because new_bus sizes its buffers by them, and the driver starts only once a bus
	// exists, because _driver_process reports an error without one.
	ProjectSettings *settings = ProjectSettings::get_singleton();
	float disable_time = 2.0f;
	channel_disable_threshold_db = -60.0f;
	if (settings) {
		channel_disable_threshold_db = float(settings->define_setting_default("audio/channel_disable_threshold_db", -60.0, true));
		disable_time = float(settings->define_setting_default("audio/channel_disable_time", 2.0, true));
		settings->set_custom_property_info("audio/channel_disable_time",
				PropertyInfo(Variant::REAL, "audio/channel_disable_time", PROPERTY_HINT_RANGE, "0,5,0.01,or_greater"));
	}
	// Two seconds at 44100 Hz give 88200 frames. Without a driver the rate is 0, and so is the
	// count. The test below is written as a negation so that a time that is not a number also ends
	// up as 0.
	const float frames = disable_time * get_mix_rate();
	// A negative or huge time must not wrap: it is held to what the field can count.
	channel_disable_frames = !(frames > 0.0f) ? 0u : (frames >= 4294967040.0f ? 4294967040u : uint32_t(frames));

	// The frames in one mix step, about 23 ms at 44100 Hz. Every channel buffer and scratch buffer
	// has this length.
	mix_buffer_size = 1024;
	rebuild_channels();

	// The first bus is made under the generic name and then renamed; set_bus_name gives bus 0 the
	// master name.
	set_bus_count(1);
	set_bus_name(0, "Master");

	if (driver()) {
		driver()->start();
	}

	if (settings) {
		settings->define_setting_default("audio/video_delay_compensation_ms", 0, true);
	}
	initialized = true;
}

// The driver is finished before the buses go, so that it does not ask for sound from an empty
// list. The buses themselves are freed under the lock.
void AudioServer::finish() {
	if (driver()) {
		driver()->finish();
	}
	lock();
	for (int i = 0; i < buses.size(); i++) {
		delete_bus(buses[i]);
	}
	buses.clear();
	bus_by_name.clear();
	unlock();

	if (update_depth > 0) {
		// Called from a callback: the running update still walks the list.
		for (List<CallbackItem>::Element *e = update_callbacks.front(); e; e = e->next()) {
			e->get().callback = nullptr;
		}
	} else {
		update_callbacks.clear();
	}
	initialized = false;
}

// Callbacks may add or remove callbacks, or call update again. One added during the pass goes to
// the end of the list and still runs in it. Removed ones are only emptied, and the outermost pass
// erases them, since an outer loop may still be standing on such an element.
void AudioServer::update() {
	update_depth++;
	for (List<CallbackItem>::Element *e = update_callbacks.front(); e; e = e->next()) {
		// A copy, so the call does not depend on the list element while the callback changes the
		// list.
		const CallbackItem item = e->get();
		if (item.callback) {
			item.callback(item.userdata);
		}
	}
	update_depth--;
	if (update_depth == 0) {
		erase_emptied_callbacks();
	}
}

void AudioServer::erase_emptied_callbacks() {
	for (List<CallbackItem>::Element *e = update_callbacks.front(); e;) {
		// Taken before the erase, after which e can no longer be asked for its successor.
		List<CallbackItem>::Element *next = e->next();
		if (!e->get().callback) {
			update_callbacks.erase(e);
		}
		e = next;
	}
}

void AudioServer::load_default_bus_layout() {
	// A missing setting, an empty path or a path with no resource is not an error: the buses stay
	// as init made them.
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings || !settings->has_setting("audio/default_bus_layout")) {
		return;
	}
	const String path = settings->get_setting("audio/default_bus_layout");
	if (path.empty() || !ResourceLoader::exists(path)) {
		return;
	}
	// The hint keeps the loader from building anything but a layout from that file.
	Ref<AudioBusLayout> layout = ResourceLoader::load(path, "AudioBusLayout");
	if (layout.is_valid()) {
		set_bus_layout(layout);
	}
}

AudioLock::AudioLock() :
		AudioLock(AudioServer::get_singleton()) {}

// Keeps the server it locked, so the destructor unlocks that same one even if the singleton has
// changed in between. A null server makes the guard do nothing. The const_cast lets const getters
// take the lock.
AudioLock::AudioLock(const AudioServer *p_server) :
		server(const_cast<AudioServer *>(p_server)) {
	if (server) {
		server->lock();
	}
}

AudioLock::~AudioLock() {
	if (server) {
		server->unlock();
	}
}

// lock and unlock each look up the driver anew, so the driver must not be set or removed while the
// lock is held: the release would then go to a different lock from the one taken.
void AudioServer::lock() {
	if (driver()) {
		driver()->lock();
	} else {
		fallback_lock.lock();
	}
}

void AudioServer::unlock() {
	if (driver()) {
		driver()->unlock();
	} else {
		fallback_lock.unlock();
	}
}

AudioServer::SpeakerMode AudioServer::get_speaker_mode() const {
	return driver() ? driver()->get_speaker_mode() : SPEAKER_MODE_STEREO;
}

float AudioServer::get_mix_rate() const {
	// Without a driver nothing mixes, and there is no rate to report.
	return driver() ? float(driver()->get_mix_rate()) : 0.0f;
}

double AudioServer::get_output_latency() const {
	return driver() ? double(driver()->get_latency()) : 0.0;
}

double AudioServer::get_time_since_last_mix() const {
	AudioDriver *d = driver();
	if (!d || !OS::get_singleton()) {
		return 0.0;
	}
	d->lock();
	const uint64_t last = d->last_mix_ticks;
	d->unlock();
	// The clock is read after the stamp has been copied. Read before waiting for the lock, it
	// could be older than a mix that started meanwhile, and the unsigned difference would wrap to
	// a huge number.
	return double(OS::get_singleton()->get_ticks_usec() - last) / 1000000.0;
}

double AudioServer::get_time_to_next_mix() const {
	AudioDriver *d = driver();
	if (!d || !OS::get_singleton() || d->get_mix_rate() <= 0) {
		return 0.0;
	}
	// Both values are copied under one lock so that they belong to the same mix.
	d->lock();
	const uint64_t last = d->last_mix_ticks;
	const uint64_t frames = d->last_mix_frames;
	d->unlock();
	const double since = double(OS::get_singleton()->get_ticks_usec() - last) / 1000000.0;
	// The length of the last request less the time gone by. With 512 frames at 44100 Hz, 11.6 ms,
	// and 4 ms passed, 7.6 ms remain. The result turns negative when the driver is late.
	return double(frames) / double(d->get_mix_rate()) - since;
}

// ---- Channels and buses ----

void AudioServer::rebuild_channels() {
	// Called by init and again by _driver_process when the speaker mode has changed. The scratch
	// buffers need the same count and length as a bus's channels, because mix_step swaps the two.
	channel_count = get_channel_count();
	effect_scratch.resize(size_t(channel_count));
	for (std::vector<AudioFrame> &scratch : effect_scratch) {
		scratch.resize(mix_buffer_size);
	}
	for (int i = 0; i < buses.size(); i++) {
		resize_bus_channels(buses[i]);
	}
}

// A new instance of p_effect for bus channel p_channel; a compressor learns its channel,
// so its side chain reads the same channel of the other bus.
static Ref<AudioEffectInstance> make_effect_instance(const Ref<AudioEffect> &p_effect, int p_channel) {
	// p_effect is dereferenced, so callers check that it is valid first.
	Ref<AudioEffectInstance> instance = p_effect->instance();
	AudioEffectCompressorInstance *compressor = Object::cast_to<AudioEffectCompressorInstance>(instance.ptr());
	if (compressor) {
		compressor->set_current_channel(p_channel);
	}
	return instance;
}

// New channels get an instance of every effect of the bus: the mix step runs one per
// effect on every channel.
void AudioServer::resize_bus_channels(Bus *p_bus) const {
	// Going from stereo to 5.1 takes a bus from one channel to three: channels 1 and 2 get new
	// instances, while channel 0 keeps its own and with them their running state. Shrinking drops
	// the last channels together with their instances.
	const size_t old_count = p_bus->channels.size();
	p_bus->channels.resize(size_t(channel_count));
	for (size_t k = 0; k < p_bus->channels.size(); k++) {
		BusChannel &channel = p_bus->channels[k];
		channel.buffer.resize(mix_buffer_size);
		if (k >= old_count) {
			channel.effect_instances.resize(p_bus->effects.size());
			for (int j = 0; j < p_bus->effects.size(); j++) {
				const Ref<AudioEffect> &effect = p_bus->effects[j].effect;
				// An empty effect leaves an empty slot, so instance j always belongs to effect j.
				if (effect.is_valid()) {
					channel.effect_instances.write_access[j] = make_effect_instance(effect, int(k));
				}
			}
		}
	}
}

// The bus is not yet part of the server: the caller must put it into both buses and bus_by_name.
// It has no effects, so it needs no instances.
AudioServer::Bus *AudioServer::new_bus(const StringName &p_name, int p_index) const {
	Bus *bus = new_object<Bus>();
	bus->name = p_name;
	bus->cached_index = p_index;
	bus->channels.resize(size_t(channel_count));
	for (BusChannel &channel : bus->channels) {
		channel.buffer.resize(mix_buffer_size);
	}
	return bus;
}

// Frees the bus only. Callers that keep the name map must take the entry out first, since its key
// is read from the bus.
void AudioServer::delete_bus(Bus *p_bus) {
	free_object(p_bus);
}

// p_name, or p_name with " 2", " 3" ... when one of the first p_compare_count buses
// has it already (names compared as text).
String AudioServer::unique_bus_name(const String &p_name, int p_compare_count) const {
	// With "Music" and "Music 2" present, asking for "Music" gives "Music 3". p_compare_count must
	// cover only filled slots, because each one is dereferenced; the loop ends because a finite
	// list can take only so many candidates.
	String candidate = p_name;
	for (int n = 2;; n++) {
		bool taken = false;
		for (int i = 0; i < p_compare_count; i++) {
			if (String(buses[i]->name) == candidate) {
				taken = true;
				break;
			}
		}
		if (!taken) {
			return candidate;
		}
		candidate = p_name + " " + String::num(n);
	}
}

void AudioServer::set_bus_count(int p_count) {
	{
		// The signal is sent with the lock let go.
		const AudioLock lock(this);
		// A failed check leaves the whole function, so the guard releases the lock and no signal
		// is sent. At least one bus must remain, the master, and 255 is the highest count
		// accepted.
		ERR_FAIL_COND(p_count < 1);
		ERR_FAIL_INDEX(p_count, 256);

		const int cb = buses.size();
		// Shrinking drops buses from the end. The name is erased before the bus that holds it is
		// freed.
		if (p_count < cb) {
			for (int i = p_count; i < cb; i++) {
				bus_by_name.erase(buses[i]->name);
				delete_bus(buses[i]);
			}
		}
		buses.resize(p_count);
		// Only the first i slots are compared for names, as the later ones are not filled yet.
		// Growing from the master alone to three buses adds "New Bus" and "New Bus 2", both
		// sending to the master.
		for (int i = cb; i < p_count; i++) {
			buses.write_access[i] = nullptr;
			Bus *bus = new_bus(StringName(unique_bus_name("New Bus", i)), i);
			if (i > 0) {
				bus->send = master_name;
			}
			buses.write_access[i] = bus;
			bus_by_name[bus->name] = bus;
		}
	}
	emit_signal("bus_layout_changed");
}

int AudioServer::get_bus_count() const {
	const AudioLock lock(this);
	return buses.size();
}

void AudioServer::remove_bus(int p_index) {
	{
		// The signal is sent with the lock let go.
		const AudioLock lock(this);
		// Buses that sent to the removed one keep its name as their send; mix_step does not find
		// it and routes them to the master. The cached indices of the buses behind it are renewed
		// when the next step starts.
		ERR_FAIL_INDEX(p_index, buses.size());
		ERR_FAIL_COND(p_index == 0);

		bus_by_name.erase(buses[p_index]->name);
		delete_bus(buses[p_index]);
		buses.remove(p_index);
	}
	emit_signal("bus_layout_changed");
}

void AudioServer::add_bus(int p_at_pos) {
	{
		// The signal is sent with the lock let go.
		const AudioLock lock(this);
		// Every position is accepted: past the end or negative appends; 0 means just after
		// the master bus once there is more than it.
		if (p_at_pos >= buses.size() || p_at_pos < 0) {
			p_at_pos = buses.size();
		} else if (p_at_pos == 0) {
			p_at_pos = buses.size() > 1 ? 1 : buses.size();
		}
		// Named before it is inserted, so the comparison covers just the buses already in the
		// list.
		Bus *bus = new_bus(StringName(unique_bus_name("New Bus", buses.size())), p_at_pos);

		bus_by_name[bus->name] = bus;
		buses.insert(p_at_pos, bus);
	}
	emit_signal("bus_layout_changed");
}

void AudioServer::move_bus(int p_bus, int p_to_pos) {
	{
		// The signal is sent with the lock let go.
		const AudioLock lock(this);
		// The master can neither be moved nor displaced from index 0. A target of -1 means the
		// end, and the current size is accepted with the same meaning.
		ERR_FAIL_COND(p_bus < 1 || p_bus >= buses.size());
		ERR_FAIL_COND(p_to_pos != -1 && (p_to_pos < 1 || p_to_pos > buses.size()));

		if (p_bus == p_to_pos) {
			return;
		}

		Bus *bus = buses[p_bus];
		buses.remove(p_bus);
		// p_to_pos counts positions as they were before the removal, and the bus lands in front of
		// the one that stood there. Moving 1 to 3 in Master, A, B, C inserts at 2 and gives
		// Master, B, A, C; moving 3 to 1 inserts at 1 and gives Master, C, A, B. The order affects
		// the sound, as sends only reach lower indices.
		if (p_to_pos == -1) {
			buses.push_back(bus);
		} else if (p_to_pos < p_bus) {
			buses.insert(p_to_pos, bus);
		} else {
			buses.insert(p_to_pos - 1, bus);
		}
	}
	emit_signal("bus_layout_changed");
}

void AudioServer::set_bus_name(int p_bus, const String &p_name) {
	{
		// The signal is sent with the lock let go.
		const AudioLock lock(this);
		ERR_FAIL_INDEX(p_bus, buses.size());
		if (p_bus == 0 && p_name != "Master") {
			return; // The master bus keeps its name.
		}
		// Nothing changes, so no signal is sent either.
		if (String(buses[p_bus]->name) == p_name) {
			return;
		}
		const String attempt = unique_bus_name(p_name, buses.size());
		// The map entry has to go while the bus still has its old name, and the new one is added
		// after the change. Sends are names and are not rewritten: a bus that sent to the old name
		// goes to the master until its send is set again.
		bus_by_name.erase(buses[p_bus]->name);
		buses[p_bus]->name = p_bus == 0 ? master_name : StringName(attempt);
		bus_by_name[buses[p_bus]->name] = buses[p_bus];
	}
	emit_signal("bus_layout_changed");
}

String AudioServer::get_bus_name(int p_bus) const {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), String());
	return buses[p_bus]->name;
}

// Searches the list as it stands now and answers -1 for an unknown name, where find_bus_index
// answers 0 and relies on the index cached by the last mix step.
int AudioServer::get_bus_index(const StringName &p_bus_name) const {
	const AudioLock lock(this);
	for (int i = 0; i < buses.size(); ++i) {
		if (buses[i]->name == p_bus_name) {
			return i;
		}
	}
	return -1;
}

int AudioServer::get_bus_channels(int p_bus) const {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), 0);
	return int(buses[p_bus]->channels.size());
}

void AudioServer::set_bus_volume_db(int p_bus, float p_volume_db) {
	const AudioLock lock(this);
	ERR_FAIL_INDEX(p_bus, buses.size());
	buses[p_bus]->volume_db = p_volume_db;
}

float AudioServer::get_bus_volume_db(int p_bus) const {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), 0);
	return buses[p_bus]->volume_db;
}

// The name is stored unchecked. mix_step resolves it in each block, and a name that is unknown or
// belongs to a bus of equal or higher index means the master, so a send may be set before its
// target exists.
void AudioServer::set_bus_send(int p_bus, const StringName &p_send) {
	const AudioLock lock(this);
	ERR_FAIL_INDEX(p_bus, buses.size());
	buses[p_bus]->send = p_send;
}

StringName AudioServer::get_bus_send(int p_bus) const {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), StringName());
	return buses[p_bus]->send;
}

// While any bus is solo, mix_step ignores the mute flags and silences every bus outside the chains
// from solo buses to the master.
void AudioServer::set_bus_solo(int p_bus, bool p_enable) {
	const AudioLock lock(this);
	ERR_FAIL_INDEX(p_bus, buses.size());
	buses[p_bus]->solo = p_enable;
}

bool AudioServer::is_bus_solo(int p_bus) const {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), false);
	return buses[p_bus]->solo;
}

void AudioServer::set_bus_mute(int p_bus, bool p_enable) {
	const AudioLock lock(this);
	ERR_FAIL_INDEX(p_bus, buses.size());
	buses[p_bus]->mute = p_enable;
}

bool AudioServer::is_bus_mute(int p_bus) const {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), false);
	return buses[p_bus]->mute;
}

void AudioServer::set_bus_bypass_effects(int p_bus, bool p_enable) {
	const AudioLock lock(this);
	ERR_FAIL_INDEX(p_bus, buses.size());
	buses[p_bus]->bypass = p_enable;
}

bool AudioServer::is_bus_bypassing_effects(int p_bus) const {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), false);
	return buses[p_bus]->bypass;
}

// ---- Effect chains ----

void AudioServer::update_bus_effect_instances(int p_bus) {
	// Makes every instance of the bus anew, not just those of the changed effect, so whatever the
	// effects had built up, such as delay lines or filter history, starts over. The caller holds
	// the lock and has checked p_bus.
	Bus *bus = buses[p_bus];
	for (size_t k = 0; k < bus->channels.size(); k++) {
		BusChannel &channel = bus->channels[k];
		channel.effect_instances.resize(bus->effects.size());
		for (int j = 0; j < bus->effects.size(); j++) {
			const Ref<AudioEffect> &effect = bus->effects[j].effect;
			channel.effect_instances.write_access[j] = effect.is_valid() ? make_effect_instance(effect, int(k)) : Ref<AudioEffectInstance>();
		}
	}
}

void AudioServer::add_bus_effect(int p_bus, const Ref<AudioEffect> &p_effect, int p_at_pos) {
	const AudioLock lock(this);
	ERR_FAIL_COND(p_effect.is_null());
	ERR_FAIL_INDEX(p_bus, buses.size());
	BusEffect fx;
	fx.effect = p_effect;
	fx.enabled = true;
	Vector<BusEffect> &effects = buses[p_bus]->effects;
	// A negative position or one past the end appends. Position 1 in a chain A, B gives A, new, B.
	// The order is the order of processing.
	if (p_at_pos >= effects.size() || p_at_pos < 0) {
		effects.push_back(fx);
	} else {
		effects.insert(p_at_pos, fx);
	}
	update_bus_effect_instances(p_bus);
}

void AudioServer::remove_bus_effect(int p_bus, int p_effect) {
	const AudioLock lock(this);
	ERR_FAIL_INDEX(p_bus, buses.size());
	buses[p_bus]->effects.remove(p_effect);
	update_bus_effect_instances(p_bus);
}

int AudioServer::get_bus_effect_count(int p_bus) {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), 0);
	return buses[p_bus]->effects.size();
}

Ref<AudioEffect> AudioServer::get_bus_effect(int p_bus, int p_effect) {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), Ref<AudioEffect>());
	ERR_FAIL_INDEX_V(p_effect, buses[p_bus]->effects.size(), Ref<AudioEffect>());
	return buses[p_bus]->effects[p_effect].effect;
}

// The instance returned is in use only until the chain is next edited: adding, removing or
// swapping effects puts new instances in the slots, and a reference kept from before then points
// to one that is no longer processed.
Ref<AudioEffectInstance> AudioServer::get_bus_effect_instance(int p_bus, int p_effect, int p_channel) {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), Ref<AudioEffectInstance>());
	ERR_FAIL_INDEX_V(p_effect, buses[p_bus]->effects.size(), Ref<AudioEffectInstance>());
	ERR_FAIL_CHANNEL_INDEX_V(p_channel, p_bus, Ref<AudioEffectInstance>());
	return buses[p_bus]->channels[size_t(p_channel)].effect_instances[p_effect];
}

void AudioServer::swap_bus_effects(int p_bus, int p_effect, int p_by_effect) {
	const AudioLock lock(this);
	ERR_FAIL_INDEX(p_bus, buses.size());
	ERR_FAIL_INDEX(p_effect, buses[p_bus]->effects.size());
	ERR_FAIL_INDEX(p_by_effect, buses[p_bus]->effects.size());
	// Equal indices are allowed: the list stays the same, but the instances are still rebuilt.
	const BusEffect held = buses[p_bus]->effects[p_effect];
	buses[p_bus]->effects.write_access[p_effect] = buses[p_bus]->effects[p_by_effect];
	buses[p_bus]->effects.write_access[p_by_effect] = held;
	update_bus_effect_instances(p_bus);
}

// The instances are kept, so an effect switched on again continues from the state it had when it
// was switched off.
void AudioServer::set_bus_effect_enabled(int p_bus, int p_effect, bool p_enabled) {
	const AudioLock lock(this);
	ERR_FAIL_INDEX(p_bus, buses.size());
	ERR_FAIL_INDEX(p_effect, buses[p_bus]->effects.size());
	// The effect list is not shared with any other holder, so this writes in place.
	buses[p_bus]->effects.write_access[p_effect].enabled = p_enabled;
}

bool AudioServer::is_bus_effect_enabled(int p_bus, int p_effect) const {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), false);
	ERR_FAIL_INDEX_V(p_effect, buses[p_bus]->effects.size(), false);
	return buses[p_bus]->effects[p_effect].enabled;
}

float AudioServer::get_bus_peak_volume_left_db(int p_bus, int p_channel) const {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), 0);
	ERR_FAIL_CHANNEL_INDEX_V(p_channel, p_bus, 0);
	return buses[p_bus]->channels[size_t(p_channel)].peak_l;
}

float AudioServer::get_bus_peak_volume_right_db(int p_bus, int p_channel) const {
	const AudioLock lock(this);
	ERR_FAIL_INDEX_V(p_bus, buses.size(), 0);
	ERR_FAIL_CHANNEL_INDEX_V(p_channel, p_bus, 0);
	return buses[p_bus]->channels[size_t(p_channel)].peak_r;
}

// ---- Mixing ----

int AudioServer::find_bus_index(const StringName &p_name) const {
	// An unknown name gives 0, the master, so sound aimed at a missing bus is still heard.
	const AudioLock lock(this);
	const Map<StringName, Bus *>::Element *e = bus_by_name.find(p_name);
	return e ? e->get()->cached_index.get() : 0;
}

AudioFrame *AudioServer::thread_get_channel_mix_buffer(int p_bus, int p_buffer) {
	// Used while a step is running, by mix_step itself for the sends; it takes no lock. Callers
	// must add to the frames rather than overwrite them, since others may have put sound there in
	// the same step.
	ERR_FAIL_INDEX_V(p_bus, buses.size(), nullptr);
	ERR_FAIL_CHANNEL_INDEX_V(p_buffer, p_bus, nullptr);

	BusChannel &channel = buses[p_bus]->channels[size_t(p_buffer)];
	AudioFrame *data = channel.buffer.data();
	// The first request in a step clears what the last block left, wakes the channel and restarts
	// its silence countdown. Later requests in the same step must not clear it again.
	if (!channel.used) {
		channel.used = true;
		channel.active = true;
		channel.last_audible_frame = mixed_frames;
		for (uint32_t i = 0; i < mix_buffer_size; i++) {
			data[i] = AudioFrame(0, 0);
		}
	}
	return data;
}

// Full scale is ±1; the top 21 bits carry the sample.
static inline int32_t convert_sample(float p_value) {
	// The limits are the results for ±1 exactly: 1048575 * 2048 = 2147481600. Louder values must
	// be caught before the conversion, which would overflow. 0.5 gives 524287.5, cut to 524287,
	// and so 1073739776.
	if (p_value < -1.0f) {
		return -2147481600;
	}
	if (p_value > 1.0f) {
		return 2147481600;
	}
	const int32_t v = int32_t(p_value * 1048575.0f);
	return v * 2048;
}

void AudioServer::_driver_process(int p_frames, int32_t *p_buffer, bool p_untouched) {
	int todo = p_frames;

	// The driver's speaker mode is compared on each call, so a change takes effect before the next
	// frames are written, with buffers that match the new output width.
	if (channel_count != get_channel_count()) {
		rebuild_channels();
	}

	// Frames were asked for but no bus exists: the buffer is left unwritten. A request for zero
	// frames is no error and ends just below.
	ERR_FAIL_COND(buses.empty() && todo);
	if (buses.empty()) {
		return;
	}

	const int output_channels = int(buses[0]->channels.size());
	// Zeros already, all of it: the silent parts of this call need no writing.
	const bool holds_silence = p_untouched && p_buffer == silent_output && p_frames == silent_output_frames &&
			output_channels == silent_output_channels;
	bool all_silent = true;

	while (todo > 0) {
		// Requests need not match the block size. Asked for 1500 frames with nothing pending, the
		// loop copies 1024, mixes again and copies 476, leaving 548 pending; the next call then
		// starts at frame 1024 - 548 = 476 of that block.
		if (pending_frames == 0) {
			mix_step();
		}

		const int to_copy = MIN(pending_frames, todo);
		const int from = int(mix_buffer_size) - pending_frames;
		const int from_buf = p_frames - todo;
		const Bus *master = buses[0];
		const int cs = int(master->channels.size());

		bool any_active = false;
		for (int k = 0; k < cs; k++) {
			any_active = any_active || master->channels[size_t(k)].active;
		}
		if (!any_active) {
			// All silent: the frames to write are one run of zeros.
			if (!holds_silence) {
				std::memset(p_buffer + size_t(from_buf) * size_t(cs * 2), 0, sizeof(int32_t) * size_t(to_copy) * size_t(cs * 2));
			}
			todo -= to_copy;
			pending_frames -= to_copy;
			continue;
		}
		all_silent = false;

		for (int k = 0; k < cs; k++) {
			const BusChannel &channel = master->channels[size_t(k)];
			if (channel.active) {
				// Fetched after mix_step, because effects swap the buffers' storage and an older
				// pointer could lead to a scratch buffer.
				const AudioFrame *buf = channel.buffer.data();
				for (int j = 0; j < to_copy; j++) {
					const AudioFrame &f = buf[from + j];
					// Samples are interleaved frame by frame, cs * 2 to a frame. With three
					// channels, the left sample of channel 1 in frame 10 goes to 10 * 6 + 2 = 62.
					p_buffer[(from_buf + j) * (cs * 2) + k * 2 + 0] = convert_sample(f.l);
					p_buffer[(from_buf + j) * (cs * 2) + k * 2 + 1] = convert_sample(f.r);
				}
			} else {
				// An inactive channel beside active ones still has to be written, as its buffer is
				// not read and the output may hold old samples.
				for (int j = 0; j < to_copy; j++) {
					p_buffer[(from_buf + j) * (cs * 2) + k * 2 + 0] = 0;
					p_buffer[(from_buf + j) * (cs * 2) + k * 2 + 1] = 0;
				}
			}
		}

		todo -= to_copy;
		pending_frames -= to_copy;
	}

	// Remembers a buffer that was filled with nothing but zeros. The next call may skip clearing
	// only if it gets the same buffer, size and width and the driver says it has not been touched;
	// a null pointer here rules that out after any sound.
	silent_output = all_silent ? p_buffer : nullptr;
	silent_output_frames = p_frames;
	silent_output_channels = output_channels;
}

void AudioServer::mix_step() {
	// The first pass prepares each bus: its index is cached for the send checks, its channels are
	// marked as not yet fed, and the solo chains are found.
	const int bus_count = buses.size();
	bool solo_mode = false;

	for (int i = 0; i < bus_count; i++) {
		Bus *bus = buses[i];
		bus->cached_index = i;
		for (BusChannel &channel : bus->channels) {
			channel.used = false;
		}

		if (bus->solo) {
			// Soloing a bus that sends to "SFX", which sends to the master, marks all three, since
			// silencing any of them would cut off the sound. The marks last because they only go
			// to lower indices, which this loop has already reset.
			solo_mode = true;
			bus->in_solo_chain = true;
			Bus *chain = bus;
			// Follows the sends down to the master bus; only lower indices count, so
			// the walk ends.
			while (chain != buses[0]) {
				const Map<StringName, Bus *>::Element *e = bus_by_name.find(chain->send);
				if (e && e->get()->cached_index < chain->cached_index) {
					chain = e->get();
				} else {
					chain = buses[0];
				}
				chain->in_solo_chain = true;
			}
		} else {
			bus->in_solo_chain = false;
		}
	}

	// Callbacks run after the used flags are reset and before any bus is processed, so sound they
	// add is mixed in this same block. They run on the thread that is mixing.
	for (Set<CallbackItem>::Element *e = mix_callbacks.front(); e; e = e->next()) {
		e->get().callback(e->get().userdata);
	}

	// In linear terms, so it can be compared with the peaks below: -60 dB is 0.001.
	const float threshold = db_to_linear(channel_disable_threshold_db);

	// From last to first: sends go only to lower indices, so by the time a bus is processed
	// everything that feeds it has been added.
	for (int i = bus_count - 1; i >= 0; i--) {
		Bus *bus = buses[i];
		const int cs = int(bus->channels.size());

		// Clear what nobody fed, before any effect reads it: an inactive channel that a
		// silence-processing effect still runs on must not replay its last block.
		for (int k = 0; k < cs; k++) {
			BusChannel &channel = bus->channels[size_t(k)];
			if (!channel.used) {
				AudioFrame *buf = channel.buffer.data();
				for (uint32_t j = 0; j < mix_buffer_size; j++) {
					buf[j] = AudioFrame(0, 0);
				}
			}
		}

		if (!bus->bypass) {
			for (int j = 0; j < bus->effects.size(); j++) {
				if (!bus->effects[j].enabled) {
					continue;
				}
				// Each channel is processed into its scratch buffer and nothing is swapped until
				// all are done, so throughout the first pass the channel buffers still hold the
				// input of this effect.
				for (int k = 0; k < cs; k++) {
					BusChannel &channel = bus->channels[size_t(k)];
					if (j >= channel.effect_instances.size()) {
						continue;
					}
					AudioEffectInstance *instance = channel.effect_instances[j].ptr();
					// An inactive channel is skipped unless the effect asks to run on silence, as
					// one with a decaying tail might.
					if (!instance || !(channel.active || instance->process_silence())) {
						continue;
					}
					instance->process(channel.buffer.data(), effect_scratch[size_t(k)].data(), int(mix_buffer_size));
				}
				// Asked again: the answer may have changed while the others processed.
				for (int k = 0; k < cs; k++) {
					BusChannel &channel = bus->channels[size_t(k)];
					if (j >= channel.effect_instances.size()) {
						continue;
					}
					AudioEffectInstance *instance = channel.effect_instances[j].ptr();
					if (!instance || !(channel.active || instance->process_silence())) {
						continue;
					}
					// Exchanges the storage instead of copying frames; the output becomes the
					// input of the next effect. This needs both buffers to have the block length.
					channel.buffer.swap(effect_scratch[size_t(k)]);
				}
			}
		}

		Bus *send = nullptr;
		// The master has no send, as _driver_process reads its buffer directly. A send that is
		// unknown or does not point to a lower index is replaced by the master, which rules out
		// loops.
		if (i > 0) {
			const Map<StringName, Bus *>::Element *e = bus_by_name.find(bus->send);
			if (e && e->get()->cached_index < bus->cached_index) {
				send = e->get();
			} else {
				send = buses[0];
			}
		}

		const float base_volume = db_to_linear(bus->volume_db);
		// Solo takes precedence over mute: with any bus soloed, a muted bus in the chain is heard
		// and an unmuted one outside it is not.
		const bool silenced = solo_mode ? !bus->in_solo_chain : bool(bus->mute);
		const float volume = silenced ? 0.0f : base_volume;

		for (int k = 0; k < cs; k++) {
			BusChannel &channel = bus->channels[size_t(k)];
			// An inactive channel is neither scaled nor sent on, even if an effect has just run on
			// it.
			if (!channel.active) {
				channel.peak_l = -200.0f;
				channel.peak_r = -200.0f;
				continue;
			}

			AudioFrame *buf = channel.buffer.data();
			float peak_l = 0.0f;
			float peak_r = 0.0f;
			for (uint32_t j = 0; j < mix_buffer_size; j++) {
				// Peaks are measured after the volume, so a muted bus shows silence and counts as
				// quiet in the test below.
				buf[j] *= volume;
				const float l = std::fabs(buf[j].l);
				if (l > peak_l) {
					peak_l = l;
				}
				const float r = std::fabs(buf[j].r);
				if (r > peak_r) {
					peak_r = r;
				}
			}
			// The small addend avoids the logarithm of zero and makes a silent block read -200 dB,
			// the same as an inactive channel.
			channel.peak_l = linear_to_db(peak_l + 1e-10f);
			channel.peak_r = linear_to_db(peak_r + 1e-10f);

			// Only a channel nobody fed in this step can be switched off, so effect tails ring out
			// until they stay below the threshold long enough. With 88200 frames allowed and
			// blocks of 1024, that happens 87 blocks after the last audible or fed one, as 86 *
			// 1024 = 88064 is not yet more.
			if (!channel.used) {
				if (MAX(peak_l, peak_r) > threshold) {
					channel.last_audible_frame = mixed_frames;
				} else if (mixed_frames - channel.last_audible_frame > channel_disable_frames) {
					channel.active = false;
					continue;
				}
			}

			if (send) {
				// Channel k goes to channel k of the target. The first bus to send there in this
				// step clears the buffer and the others add to it; marking it as used also keeps
				// the target from clearing it when its turn comes.
				AudioFrame *target = thread_get_channel_mix_buffer(send->cached_index, k);
				if (target) {
					for (uint32_t j = 0; j < mix_buffer_size; j++) {
						target[j] += buf[j];
					}
				}
			}
		}
	}

	// Advanced only after the step, so last_audible_frame holds the start of a block and every
	// comparison within one step uses the same time.
	mixed_frames += mix_buffer_size;
	pending_frames = int(mix_buffer_size);
}

// ---- Rate, devices, data blocks, callbacks ----

void AudioServer::set_global_rate_scale(float p_scale) {
	// Zero and negative scales are reported and the old value stays.
	ERR_FAIL_COND(p_scale <= 0);
	global_rate_scale = p_scale;
}

Array AudioServer::get_device_list() {
	return driver() ? driver()->get_device_list() : Array();
}

String AudioServer::get_device() {
	return driver() ? driver()->get_device() : String();
}

void AudioServer::set_device(const String &p_device) {
	if (driver()) {
		driver()->set_device(p_device);
	}
}

Array AudioServer::capture_get_device_list() {
	return driver() ? driver()->capture_get_device_list() : Array();
}

String AudioServer::capture_get_device() {
	return driver() ? driver()->capture_get_device() : String();
}

void AudioServer::capture_set_device(const String &p_name) {
	if (driver()) {
		driver()->capture_set_device(p_name);
	}
}

// Without p_from_data the block's contents are undefined until the caller fills it; otherwise
// p_from_data must hold at least p_data_len bytes. The block is recorded so that audio_data_free
// can recognise it, under a mutex of its own so that mixing is not held up.
void *AudioServer::audio_data_alloc(uint32_t p_data_len, const uint8_t *p_from_data) {
	void *ad = Memory::alloc_static(p_data_len);
	ERR_FAIL_COND_V(!ad, nullptr);
	if (p_from_data) {
		memcpy(ad, p_from_data, p_data_len);
	}
	audio_data_mutex.lock();
	audio_data_blocks[ad] = p_data_len;
	audio_data_mutex.unlock();
	return ad;
}

void AudioServer::audio_data_free(void *p_data) {
	audio_data_mutex.lock();
	// Refuses a pointer that did not come from audio_data_alloc or has already been freed. The
	// mutex is released first because ERR_FAIL returns.
	if (!audio_data_blocks.has(p_data)) {
		audio_data_mutex.unlock();
		ERR_FAIL();
	}
	// The record goes before the memory does. The other way round, another thread could be given
	// the same address and record it, and this erase would remove the new entry.
	audio_data_blocks.erase(p_data);
	audio_data_mutex.unlock();
	Memory::free_static(p_data);
}

// Callbacks are kept as a set of function and userdata pairs, so adding the same pair twice still
// gives one call per mix step. The lock keeps the set from changing under the mixer.
void AudioServer::add_mix_callback(AudioCallback p_callback, void *p_userdata) {
	ERR_FAIL_NULL(p_callback);
	lock();
	CallbackItem item;
	item.callback = p_callback;
	item.userdata = p_userdata;
	mix_callbacks.insert(item);
	unlock();
}

// Both the function and the userdata must match those given when it was added; a pair that is not
// present changes nothing.
void AudioServer::remove_mix_callback(AudioCallback p_callback, void *p_userdata) {
	lock();
	CallbackItem item;
	item.callback = p_callback;
	item.userdata = p_userdata;
	mix_callbacks.erase(item);
	unlock();
}

// Kept as a list, so a pair added twice is called twice per update. No lock is taken, so this
// belongs on the thread that calls update.
void AudioServer::add_update_callback(AudioCallback p_callback, void *p_userdata) {
	ERR_FAIL_NULL(p_callback);
	CallbackItem item;
	item.callback = p_callback;
	item.userdata = p_userdata;
	update_callbacks.push_back(item);
}

// Takes out the first match only, so a pair added twice needs two removals. During an update the
// entry is just emptied, because the running loop may be standing on it; the outermost update
// erases it.
void AudioServer::remove_update_callback(AudioCallback p_callback, void *p_userdata) {
	CallbackItem item;
	item.callback = p_callback;
	item.userdata = p_userdata;
	for (List<CallbackItem>::Element *e = update_callbacks.front(); e; e = e->next()) {
		if (e->get() == item) {
			if (update_depth > 0) {
				e->get().callback = nullptr;
			} else {
				update_callbacks.erase(e);
			}
			return;
		}
	}
}

// The first server the engine makes is the process's; one a script makes by class name
// must not take over from the server setup made and cleanup deletes, nor fill the place
// when there is none (setup would then find it taken, and the script frees it).
AudioServer::AudioServer() {
	// Resources and nodes made on any thread connect to the server's signals.
	set_signals_shared();
	if (!singleton) {
		singleton = this;
	}
}

AudioServer::AudioServer(MadeByName) {
}

Object *(*AudioServer::create_hook)() = []() -> Object * {
	Object *object = new_object<AudioServer>(AudioServer::MadeByName());
	object->post_initialize();
	return object;
};

AudioServer::~AudioServer() {
	if (singleton == this) {
		// Under the lock: a driver thread still running must not start a step on a
		// server that is going away.
		lock();
		// From here on process_output finds no server and skips mixing, so the buses can be freed
		// below without the lock.
		singleton = nullptr;
		unlock();
	}
	// Does nothing if finish has already emptied the list.
	for (int i = 0; i < buses.size(); i++) {
		delete_bus(buses[i]);
	}
	buses.clear();
}

// ---- Bus layouts ----

void AudioServer::set_bus_layout(const Ref<AudioBusLayout> &p_bus_layout) {
	ERR_FAIL_COND(p_bus_layout.is_null() || p_bus_layout->buses.size() == 0);
	// A server holds at most as many buses as set_bus_count accepts.
	ERR_FAIL_COND_MSG(p_bus_layout->buses.size() > MAX_BUSES, "A bus layout holds at most 255 buses.");

	// The old buses and the new ones change places under a single lock, so the mixer does not meet
	// a half-built list.
	lock();
	for (int i = 0; i < buses.size(); i++) {
		delete_bus(buses[i]);
	}
	const int count = p_bus_layout->buses.size();
	buses.resize(count);
	bus_by_name.clear();
	for (int i = 0; i < count; i++) {
		const AudioBusLayout::LayoutBus &src = p_bus_layout->buses[i];
		Bus *bus = new_object<Bus>();
		buses.write_access[i] = bus;
		bus->cached_index = i;
		// Bus 0 is the master whatever the layout calls it, and any send stored for it is ignored.
		if (i == 0) {
			bus->name = master_name;
		} else {
			// A duplicate takes a number, as a rename would: names stay unique.
			const String attempt = unique_bus_name(src.name, i);
			bus->name = StringName(attempt);
			bus->send = src.send;
		}
		bus->solo = src.solo;
		bus->mute = src.mute;
		bus->bypass = src.bypass;
		bus->volume_db = src.volume_db;
		for (int j = 0; j < src.effects.size(); j++) {
			// Empty effect entries are dropped, so later effects move up: A, empty, B in the
			// layout becomes A, B on the bus.
			if (src.effects[j].effect.is_valid()) {
				BusEffect fx;
				fx.effect = src.effects[j].effect;
				fx.enabled = src.effects[j].enabled;
				bus->effects.push_back(fx);
			}
		}
		bus_by_name[bus->name] = bus;
		bus->channels.resize(size_t(channel_count));
		for (BusChannel &channel : bus->channels) {
			channel.buffer.resize(mix_buffer_size);
		}
		// Comes last, as it finds the bus through the list and makes one instance per effect for
		// each channel, all of which must be in place.
		update_bus_effect_instances(i);
	}
	unlock();
}

// A snapshot of the settings only; levels and running effect state are not part of it. Effects are
// held by reference, so the layout and the buses share the same effect objects.
Ref<AudioBusLayout> AudioServer::generate_bus_layout() const {
	const AudioLock lock(this);
	Ref<AudioBusLayout> state;
	state.create_new();
	state->buses.resize(buses.size());
	for (int i = 0; i < buses.size(); i++) {
		AudioBusLayout::LayoutBus &dst = state->buses.write_access[i];
		dst.name = buses[i]->name;
		dst.send = buses[i]->send;
		dst.mute = buses[i]->mute;
		dst.solo = buses[i]->solo;
		dst.bypass = buses[i]->bypass;
		dst.volume_db = buses[i]->volume_db;
		for (int j = 0; j < buses[i]->effects.size(); j++) {
			AudioBusLayout::LayoutBusEffect fx;
			fx.effect = buses[i]->effects[j].effect;
			fx.enabled = buses[i]->effects[j].enabled;
			dst.effects.push_back(fx);
		}
	}
	return state;
}

AudioBusLayout::AudioBusLayout() {
	// A new layout starts with one bus, so set_bus_layout accepts it without further setup.
	buses.resize(1);
	buses.write_access[0].name = StringName("Master");
}

// Keys look like "bus/1/volume_db" or "bus/2/effect/0/enabled". Records are made as keys ask for
// them: the second example grows the list to three buses and that bus's chain to at least one
// effect, so keys may arrive in any order. False means the key is not one of these.
bool AudioBusLayout::_set(const StringName &p_name, const Variant &p_value) {
	const String s = p_name;
	if (!s.begins_with("bus/")) {
		return false;
	}
	const Vector<String> parts = s.split("/");
	if (parts.size() < 3) {
		return false;
	}
	// Both indices are read before anything grows: a key whose index is empty, signed, not
	// a number or outside a server's range addresses no record and stores nothing.
	int index = 0;
	if (!parse_key_index(parts[1], AudioServer::MAX_BUSES, index)) {
		return false;
	}
	const String what = parts[2];
	int which = -1;
	// An effect key needs five parts, since parts[3] is the effect's index and parts[4] the field;
	// for other keys which stays unused.
	if (what == "effect" && (parts.size() < 5 || !parse_key_index(parts[3], MAX_EFFECTS, which))) {
		return false;
	}
	if (index >= buses.size()) {
		buses.resize(index + 1);
	}
	LayoutBus &bus = buses.write_access[index];

	if (what == "name") {
		bus.name = p_value;
	} else if (what == "solo") {
		bus.solo = p_value;
	} else if (what == "mute") {
		bus.mute = p_value;
	} else if (what == "bypass_fx") {
		bus.bypass = p_value;
	} else if (what == "volume_db") {
		bus.volume_db = p_value;
	} else if (what == "send") {
		bus.send = p_value;
	} else if (what == "effect") {
		if (which >= bus.effects.size()) {
			bus.effects.resize(which + 1);
		}
		LayoutBusEffect &fx = bus.effects.write_access[which];
		const String fxwhat = parts[4];
		if (fxwhat == "effect") {
			fx.effect = Ref<AudioEffect>::from_variant(p_value);
		} else if (fxwhat == "enabled") {
			fx.enabled = p_value;
		} else {
			return false;
		}
		return true;
	} else {
		return false;
	}
	return true;
}

// Accepts the same keys as _set but never grows anything: the limits are the current sizes, so a
// key beyond them is simply not found.
bool AudioBusLayout::_get(const StringName &p_name, Variant &r_ret) const {
	const String s = p_name;
	if (!s.begins_with("bus/")) {
		return false;
	}
	const Vector<String> parts = s.split("/");
	if (parts.size() < 3) {
		return false;
	}
	int index = 0;
	if (!parse_key_index(parts[1], buses.size(), index)) {
		return false;
	}
	const LayoutBus &bus = buses[index];
	const String what = parts[2];

	if (what == "name") {
		r_ret = String(bus.name);
	} else if (what == "solo") {
		r_ret = bus.solo;
	} else if (what == "mute") {
		r_ret = bus.mute;
	} else if (what == "bypass_fx") {
		r_ret = bus.bypass;
	} else if (what == "volume_db") {
		r_ret = bus.volume_db;
	} else if (what == "send") {
		r_ret = String(bus.send);
	} else if (what == "effect") {
		if (parts.size() < 5) {
			return false;
		}
		int which = 0;
		if (!parse_key_index(parts[3], bus.effects.size(), which)) {
			return false;
		}
		const LayoutBusEffect &fx = bus.effects[which];
		const String fxwhat = parts[4];
		if (fxwhat == "effect") {
			r_ret = fx.effect;
		} else if (fxwhat == "enabled") {
			r_ret = fx.enabled;
		} else {
			return false;
		}
		return true;
	} else {
		return false;
	}
	return true;
}

// Lists six keys per bus and two more per effect, so a bus with two effects gives ten. They must
// match what _set and _get accept: a new field has to be added in all three to be stored and read
// back.
void AudioBusLayout::_get_property_list(List<PropertyInfo> *p_list) const {
	const uint32_t usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	for (int i = 0; i < buses.size(); i++) {
		const String prefix = "bus/" + String::num(i) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "name", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "solo", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "mute", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "bypass_fx", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::REAL, prefix + "volume_db", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "send", PROPERTY_HINT_NONE, "", usage));
		for (int j = 0; j < buses[i].effects.size(); j++) {
			const String fx = prefix + "effect/" + String::num(j) + "/";
			p_list->push_back(PropertyInfo(Variant::OBJECT, fx + "effect", PROPERTY_HINT_NONE, "", usage));
			p_list->push_back(PropertyInfo(Variant::BOOL, fx + "enabled", PROPERTY_HINT_NONE, "", usage));
		}
	}
}

// ---- Script interface ----

void AudioServer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_bus_count", &AudioServer::set_bus_count);
	ClassDB::bind_method("get_bus_count", &AudioServer::get_bus_count);
	ClassDB::bind_method("remove_bus", &AudioServer::remove_bus);
	// The extra argument is the default for the last parameter, and add_bus takes -1 as a request
	// to append.
	ClassDB::bind_method("add_bus", &AudioServer::add_bus, -1);
	ClassDB::bind_method("move_bus", &AudioServer::move_bus);
	ClassDB::bind_method("set_bus_name", &AudioServer::set_bus_name);
	ClassDB::bind_method("get_bus_name", &AudioServer::get_bus_name);
	ClassDB::bind_method("get_bus_index", &AudioServer::get_bus_index);
	ClassDB::bind_method("get_bus_channels", &AudioServer::get_bus_channels);

	ClassDB::bind_method("set_bus_volume_db", &AudioServer::set_bus_volume_db);
	ClassDB::bind_method("get_bus_volume_db", &AudioServer::get_bus_volume_db);
	ClassDB::bind_method("set_bus_send", &AudioServer::set_bus_send);
	ClassDB::bind_method("get_bus_send", &AudioServer::get_bus_send);
	ClassDB::bind_method("set_bus_solo", &AudioServer::set_bus_solo);
	ClassDB::bind_method("is_bus_solo", &AudioServer::is_bus_solo);
	ClassDB::bind_method("set_bus_mute", &AudioServer::set_bus_mute);
	ClassDB::bind_method("is_bus_mute", &AudioServer::is_bus_mute);
	ClassDB::bind_method("set_bus_bypass_effects", &AudioServer::set_bus_bypass_effects);
	ClassDB::bind_method("is_bus_bypassing_effects", &AudioServer::is_bus_bypassing_effects);

	// Here too -1 appends, so a script can leave the position out.
	ClassDB::bind_method("add_bus_effect", &AudioServer::add_bus_effect, -1);
	ClassDB::bind_method("remove_bus_effect", &AudioServer::remove_bus_effect);
	ClassDB::bind_method("get_bus_effect_count", &AudioServer::get_bus_effect_count);
	ClassDB::bind_method("get_bus_effect", &AudioServer::get_bus_effect);
	ClassDB::bind_method("get_bus_effect_instance", &AudioServer::get_bus_effect_instance, 0);
	ClassDB::bind_method("swap_bus_effects", &AudioServer::swap_bus_effects);
	ClassDB::bind_method("set_bus_effect_enabled", &AudioServer::set_bus_effect_enabled);
	ClassDB::bind_method("is_bus_effect_enabled", &AudioServer::is_bus_effect_enabled);
	ClassDB::bind_method("get_bus_peak_volume_left_db", &AudioServer::get_bus_peak_volume_left_db);
	ClassDB::bind_method("get_bus_peak_volume_right_db", &AudioServer::get_bus_peak_volume_right_db);

	ClassDB::bind_method("set_global_rate_scale", &AudioServer::set_global_rate_scale);
	ClassDB::bind_method("get_global_rate_scale", &AudioServer::get_global_rate_scale);
	ClassDB::bind_method("lock", &AudioServer::lock);
	ClassDB::bind_method("unlock", &AudioServer::unlock);
	ClassDB::bind_method("get_speaker_mode", &AudioServer::get_speaker_mode);
	ClassDB::bind_method("get_mix_rate", &AudioServer::get_mix_rate);
	ClassDB::bind_method("get_device_list", &AudioServer::get_device_list);
	ClassDB::bind_method("get_device", &AudioServer::get_device);
	ClassDB::bind_method("set_device", &AudioServer::set_device);
	ClassDB::bind_method("get_time_to_next_mix", &AudioServer::get_time_to_next_mix);
	ClassDB::bind_method("get_time_since_last_mix", &AudioServer::get_time_since_last_mix);
	ClassDB::bind_method("get_output_latency", &AudioServer::get_output_latency);
	ClassDB::bind_method("capture_get_device_list", &AudioServer::capture_get_device_list);
	ClassDB::bind_method("capture_get_device", &AudioServer::capture_get_device);
	ClassDB::bind_method("capture_set_device", &AudioServer::capture_set_device);

	ClassDB::bind_method("set_bus_layout", &AudioServer::set_bus_layout);
	ClassDB::bind_method("generate_bus_layout", &AudioServer::generate_bus_layout);

	// Properties refer to their accessors by the names bound above, so renaming a binding means
	// changing it here as well.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "bus_count"), "set_bus_count", "get_bus_count");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "device"), "set_device", "get_device");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "global_rate_scale"), "set_global_rate_scale", "get_global_rate_scale");

	ClassDB::add_signal(cls, MethodSignature("bus_layout_changed"));

	const StringName mode = StringName("SpeakerMode");
	ClassDB::bind_integer_constant(cls, mode, "SPEAKER_MODE_STEREO", SPEAKER_MODE_STEREO);
	ClassDB::bind_integer_constant(cls, mode, "SPEAKER_SURROUND_31", SPEAKER_SURROUND_31);
	ClassDB::bind_integer_constant(cls, mode, "SPEAKER_SURROUND_51", SPEAKER_SURROUND_51);
	ClassDB::bind_integer_constant(cls, mode, "SPEAKER_SURROUND_71", SPEAKER_SURROUND_71);
}
