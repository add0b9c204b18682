#ifndef ZARVO_AREA_H
#define ZARVO_AREA_H

// A region of 3D space. It overrides gravity and damping for the bodies in its shapes (the
// physics server does the physics), turns the server's per-shape overlap reports into one
// record per overlapping body or area and into signals, and can replace the audio bus of
// the 3D players inside it or send them to a reverb bus.

#include "core/hashfuncs.h"
#include "core/local_vector.h"
#include "core/object_id.h"
#include "core/recycled_list.h"
#include "scene/3d/collision_object.h"

class Area : public CollisionObject {
	ZARVO_CLASS(Area, CollisionObject);

public:
	enum SpaceOverride : int {
		SPACE_OVERRIDE_DISABLED,
		SPACE_OVERRIDE_COMBINE,
		SPACE_OVERRIDE_COMBINE_REPLACE,
		SPACE_OVERRIDE_REPLACE,
		SPACE_OVERRIDE_REPLACE_COMBINE
	};

	struct ShapePair {
		int other_shape = 0;
		int local_shape = 0;
		bool operator<(const ShapePair &p_sp) const {
			if (other_shape == p_sp.other_shape) {
				return local_shape < p_sp.local_shape;
			}
			return other_shape < p_sp.other_shape;
		}
	};
	// The shape pairs of one record, unique and ascending. Most overlaps are of one or two
	// pairs: those lie in the record itself, so that a report reads no other block and a
	// new record makes none. More pairs move all of them to a block of their own, which the
	// record keeps when it is reused.
	class ShapePairs {
		static constexpr uint32_t INLINE_PAIRS = 2;
		uint32_t count = 0;
		uint32_t capacity = 0; // of the block; 0 while the pairs lie inline
		union {
			ShapePair inline_pairs[INLINE_PAIRS];
			ShapePair *block;
		};

		ShapePair *_pairs() { return capacity ? block : inline_pairs; }
		// Where p_pair is or belongs.
		uint32_t _position(const ShapePair &p_pair, bool &r_found) const;
		void _free_block();

	public:
		uint32_t size() const { return count; }
		const ShapePair &operator[](uint32_t p_index) const { return (capacity ? block : inline_pairs)[p_index]; }
		// False without memory for a larger block; the pairs are then as they were.
		bool add(const ShapePair &p_pair);
		void remove(const ShapePair &p_pair);
		void clear() { count = 0; }

		ShapePairs() :
				inline_pairs() {}
		ShapePairs(const ShapePairs &p_other);
		ShapePairs &operator=(const ShapePairs &p_other);
		~ShapePairs() { _free_block(); }
	};

	// What every report reads comes first, so that a report mostly touches one cache line
	// of its record.
	struct OverlapRecord {
		int shape_pair_count = 0; // added minus removed reports; erased at 0
		bool in_tree = false;
		// Only pairs reported while the node existed.
		ShapePairs shapes;
		// The node as the signals send it, made with the record; sent only while the node is
		// found alive by its id.
		Variant node_value;
		RID rid;
		// The id bound to the node's tree connections. Kept with the reused record, so that
		// its block is written again instead of made anew once those connections are gone.
		Vector<Variant> tree_binds;
	};

	// The records of one kind, by the other object's id. Overlaps begin and end by the
	// thousand in a busy frame, so records live in reused slots found through an
	// open-addressing index: no block is made or freed per overlap. Ascending id order,
	// which clearing and the queries show, is made where it is needed.
	class OverlapTable {
		// The index: linear probing in a power-of-two table, so that a probe is a mask, not
		// a division; removal shifts the following entries back, so there are no tombstones.
		static constexpr uint32_t NO_RECORD = UINT32_MAX;
		struct IndexEntry {
			ObjectID id;
			uint32_t record;
		};
		LocalArray<IndexEntry, uint32_t, true> index;
		uint32_t count = 0;
		RecycledList<OverlapRecord> records;

		// Counts the changes that can move records or index entries.
		uint32_t changes = 0;

		uint32_t _home(ObjectID p_id) const { return hash_one_uint64(p_id) & (index.size() - 1); }
		bool _grow();

	public:
		// Where the lookup of an id ended: at its entry, or at the free entry a new record of
		// the id would take. Good until the table changes.
		struct Probe {
			uint32_t at = NO_RECORD; // NO_RECORD in a table without entries
			bool found = false;
		};
		Probe probe(ObjectID p_id) const;
		OverlapRecord *record(const Probe &p_probe) {
			return p_probe.found ? &records[index[p_probe.at].record] : nullptr;
		}
		OverlapRecord *find(ObjectID p_id) { return record(probe(p_id)); }
		bool has(ObjectID p_id) const { return probe(p_id).found; }
		// A fresh record for p_id, which p_probe did not find, with no change to the table
		// since; null when no room could be made.
		OverlapRecord *insert(ObjectID p_id, const Probe &p_probe);
		// p_probe found p_record, with no change to the table since.
		void erase(const Probe &p_probe, OverlapRecord *p_record);
		// Records found before stay where they are while this stays the same.
		uint32_t get_changes() const { return changes; }
		uint32_t size() const { return count; }
		// The ids, ascending.
		void get_ids(LocalArray<ObjectID> &r_ids) const;
		// Hands every record over to r_records in ascending id order and leaves the table
		// empty.
		void take_all(LocalArray<ObjectID> &r_ids, LocalArray<OverlapRecord> &r_records);
	};

private:
	SpaceOverride space_override = SPACE_OVERRIDE_DISABLED;
	Vector3 gravity_vec;
	float gravity = 0;
	bool gravity_is_point = false;
	float gravity_distance_scale = 0;
	float angular_damp = 0.1f;
	float linear_damp = 0.1f;
	int priority = 0;
	bool monitoring = false;
	bool monitorable = false;
	bool locked = false;
	// Set when the area left the tree from inside one of its own reports: the records are
	// cleared as soon as that report returns, so none of them outlives the area's space.
	bool clear_when_unlocked = false;
	OverlapTable body_map;
	OverlapTable area_map;

	bool audio_bus_override = false;
	StringName audio_bus = "Master";
	bool use_reverb_bus = false;
	StringName reverb_bus = "Master";
	float reverb_amount = 0.0f;
	float reverb_uniformity = 0.0f;

	// Which map, signals and tree methods a report or a clearing works on; the names are
	// the scene layer's interned ones.
	struct MonitorKind;
	static const MonitorKind body_kind;
	static const MonitorKind area_kind;

	OverlapTable &_map_of(const MonitorKind &p_kind);
	void _inout(const MonitorKind &p_kind, int p_status, const RID &p_rid, ObjectID p_instance, int p_other_shape,
			int p_local_shape);
	void _unlock();
	void _enter_exit_tree(const MonitorKind &p_kind, ObjectID p_id, bool p_enter);
	void _clear_kind(const MonitorKind &p_kind);
	static Array _overlapping(const OverlapTable &p_map);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_space_override_mode(SpaceOverride p_mode);
	SpaceOverride get_space_override_mode() const { return space_override; }
	void set_gravity_is_point(bool p_enabled);
	bool is_gravity_a_point() const { return gravity_is_point; }
	void set_gravity_distance_scale(float p_scale);
	float get_gravity_distance_scale() const { return gravity_distance_scale; }
	void set_gravity_vector(const Vector3 &p_vec);
	Vector3 get_gravity_vector() const { return gravity_vec; }
	void set_gravity(float p_gravity);
	float get_gravity() const { return gravity; }
	void set_angular_damp(float p_angular_damp);
	float get_angular_damp() const { return angular_damp; }
	void set_linear_damp(float p_linear_damp);
	float get_linear_damp() const { return linear_damp; }
	// Kept truncated toward zero; the server gets the value as given.
	void set_priority(float p_priority);
	float get_priority() const { return float(priority); }

	void set_monitoring(bool p_enable);
	bool is_monitoring() const { return monitoring; }
	void set_monitorable(bool p_enable);
	bool is_monitorable() const { return monitorable; }

	Array get_overlapping_bodies() const;
	Array get_overlapping_areas() const;
	bool overlaps_body(Node *p_body) const;
	bool overlaps_area(Node *p_area) const;

	void set_audio_bus_override(bool p_override) { audio_bus_override = p_override; }
	bool is_overriding_audio_bus() const { return audio_bus_override; }
	void set_audio_bus(const StringName &p_audio_bus) { audio_bus = p_audio_bus; }
	// The name when the audio server has a bus of that name, else "Master".
	StringName get_audio_bus() const;
	void set_use_reverb_bus(bool p_enable) { use_reverb_bus = p_enable; }
	bool is_using_reverb_bus() const { return use_reverb_bus; }
	void set_reverb_bus(const StringName &p_audio_bus) { reverb_bus = p_audio_bus; }
	StringName get_reverb_bus() const;
	void set_reverb_amount(float p_amount) { reverb_amount = p_amount; }
	float get_reverb_amount() const { return reverb_amount; }
	void set_reverb_uniformity(float p_uniformity) { reverb_uniformity = p_uniformity; }
	float get_reverb_uniformity() const { return reverb_uniformity; }

	// The server's reports. The other object's id arrives whole: a narrowed id could name
	// a different object.
	void _body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_local_shape);
	void _area_inout(int p_status, const RID &p_area, ObjectID p_instance, int p_area_shape, int p_local_shape);
	void _body_enter_tree(ObjectID p_id);
	void _body_exit_tree(ObjectID p_id);
	void _area_enter_tree(ObjectID p_id);
	void _area_exit_tree(ObjectID p_id);
	void _clear_monitoring();

	void validate_property(PropertyInfo &p_property) const override;

	Area();
	~Area() override;
};

#endif // ZARVO_AREA_H
