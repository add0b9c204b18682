#ifndef ZARVO_VARIANT_CALL_WRAPPERS_H
#define ZARVO_VARIANT_CALL_WRAPPERS_H

// The common form of the value-type method wrappers, for the method files only: each
// reads its value's payload and converts its own arguments with the value conversions,
// so an argument of a wrong type counts as what its conversion gives.

#include "core/variant_call.h"
#include "core/variant_payload.h"

// A wrapper whose result is one expression of self (the payload, read only) and p_args.
#define ZV_CALL(m_type, m_variant_type, m_name, ...)                                                    \
	static void _call_##m_type##_##m_name(Variant &r_ret, Variant &p_self, const Variant **p_args) { \
		const m_type &self = VariantPayload<Variant::m_variant_type>::get(p_self);                   \
		(void)self;                                                                                  \
		(void)p_args;                                                                                \
		r_ret = __VA_ARGS__;                                                                         \
	}

#define ARG_REAL(m_index) (p_args[m_index]->operator float())
#define ARG_INT(m_index) (p_args[m_index]->operator int())
#define ARG_BOOL(m_index) (p_args[m_index]->truth_value())
#define ARG_VECTOR2(m_index) (p_args[m_index]->operator Vector2())
#define ARG_VECTOR3(m_index) (p_args[m_index]->operator Vector3())
#define ARG_RECT2(m_index) (p_args[m_index]->operator Rect2())
#define ARG_PLANE(m_index) (p_args[m_index]->operator Plane())
#define ARG_QUAT(m_index) (p_args[m_index]->operator Quat())
#define ARG_AABB(m_index) (p_args[m_index]->operator ::AABB())
#define ARG_BASIS(m_index) (p_args[m_index]->operator Basis())
#define ARG_TRANSFORM(m_index) (p_args[m_index]->operator Transform())
#define ARG_TRANSFORM2D(m_index) (p_args[m_index]->operator Transform2D())
#define ARG_COLOR(m_index) (p_args[m_index]->operator Color())

#endif // ZARVO_VARIANT_CALL_WRAPPERS_H
