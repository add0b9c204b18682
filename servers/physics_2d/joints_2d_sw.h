#ifndef ZARVO_JOINTS_2D_SW_H
#define ZARVO_JOINTS_2D_SW_H

// The joints between two bodies. Each kind's destructor takes it out of its bodies'
// constraint maps.

#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d_server.h"

class Joint2DSW : public Constraint2DSW {
	real_t max_force = 3.40282e+38f;
	real_t bias = 0;
	real_t max_bias = 3.40282e+38f;

protected:
	Joint2DSW(Body2DSW **p_body_ptr = nullptr, int p_body_count = 0) :
			Constraint2DSW(p_body_ptr, p_body_count) {}

public:
	_FORCE_INLINE_ void set_max_force(real_t p_force) { max_force = p_force; }
	_FORCE_INLINE_ real_t get_max_force() const { return max_force; }
	_FORCE_INLINE_ void set_bias(real_t p_bias) { bias = p_bias; }
	_FORCE_INLINE_ real_t get_bias() const { return bias; }
	_FORCE_INLINE_ void set_max_bias(real_t p_bias) { max_bias = p_bias; }
	_FORCE_INLINE_ real_t get_max_bias() const { return max_bias; }

	virtual Physics2DServer::JointType get_type() const = 0;
};

#endif // ZARVO_JOINTS_2D_SW_H
