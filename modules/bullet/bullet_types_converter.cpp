/*
 * Converts the engine's matrices and transforms to Bullet's and back, strips the scale from a
 * Bullet transform, and defines boolean project settings. Both libraries hold a matrix as rows, so
 * values are copied without transposing, and a transform is converted as its basis and its origin.
 * The conversions keep any scale, so a caller needing a rigid transform passes the converted
 * result to strip_basis_scale.
 */
#include "modules/bullet/bullet_types_converter.h"

#include "core/project_settings.h"

btMatrix3x3 to_bullet(const Basis &p_basis) {
	const Vector3 *rows = p_basis.elements;
	return btMatrix3x3(rows[0].x, rows[0].y, rows[0].z, rows[1].x, rows[1].y, rows[1].z, rows[2].x, rows[2].y, rows[2].z);
}

Basis from_bullet(const btMatrix3x3 &p_basis) {
	Basis basis;
	for (int i = 0; i < 3; i++) {
		basis.elements[i] = from_bullet(p_basis[i]);
	}
	return basis;
}

btTransform to_bullet(const Transform &p_transform) {
	return btTransform(to_bullet(p_transform.basis), to_bullet(p_transform.origin));
}

Transform from_bullet(const btTransform &p_transform) {
	return Transform(from_bullet(p_transform.getBasis()), from_bullet(p_transform.getOrigin()));
}

// p_first is perpendicular to p_axis, but vanishes when p_axis lies along the axis it left
// out; another perpendicular is taken then, so that no column is divided by zero.
static btVector3 perpendicular(const btVector3 &p_first, const btVector3 &p_axis, btScalar p_degenerate) {
	if (p_first.length2() >= p_degenerate) {
		return p_first;
	}
	btVector3 a(0, 0, 0), b(0, 0, 0);
	btPlaneSpace1(p_axis, a, b);
	return a;
}

void strip_basis_scale(btTransform &r_transform) {
	// Below this squared length a column has no usable direction.
	const btScalar degenerate = 1.4210855e-14f;
	btMatrix3x3 &basis = r_transform.getBasis();
	btVector3 c[3] = { basis.getColumn(0), basis.getColumn(1), basis.getColumn(2) };
	const bool d0 = c[0].length2() < degenerate;
	const bool d1 = c[1].length2() < degenerate;
	const bool d2 = c[2].length2() < degenerate;
	if (d0 && d1 && d2) {
		c[0] = btVector3(1, 0, 0);
		c[1] = btVector3(0, 1, 0);
		c[2] = btVector3(0, 0, 1);
	} else if (d0 && d1) {
		// With c[2] = (0, 0, 2) this gives c[1] = (0, 2, 0), and the cross product then gives c[0]
		// = (4, 0, 0). The cyclic order of the factors keeps the rebuilt basis right-handed.
		c[1] = perpendicular(btVector3(0, c[2].z(), -c[2].y()), c[2], degenerate);
		c[0] = c[1].cross(c[2]);
	} else if (d0 && d2) {
		c[0] = perpendicular(btVector3(c[1].y(), -c[1].x(), 0), c[1], degenerate);
		c[2] = c[0].cross(c[1]);
	} else if (d1 && d2) {
		c[2] = perpendicular(btVector3(-c[0].z(), 0, c[0].x()), c[0], degenerate);
		c[1] = c[2].cross(c[0]);
	} else if (d0) {
		c[0] = c[1].cross(c[2]);
	} else if (d1) {
		c[1] = c[2].cross(c[0]);
	} else if (d2) {
		c[2] = c[0].cross(c[1]);
	}
	for (int i = 0; i < 3; i++) {
		// The division comes last because a column rebuilt by a cross product does not have unit
		// length yet.
		c[i] /= c[i].length();
	}
	// setValue reads row by row, so the first row is made of the x parts of the three columns.
	basis.setValue(c[0].x(), c[1].x(), c[2].x(), c[0].y(), c[1].y(), c[2].y(), c[0].z(), c[1].z(), c[2].z());
}

bool define_bool_setting(const char *p_name, bool p_default) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return p_default;
	}
	return settings->define_setting_default(p_name, p_default);
}
