/*
 * Keeps a body's settings and motion in its own fields and, while `_proxy` is set, works on the
 * Bullet body behind it. Setters for settings store the value and then notify the current
 * PhysicsWorld, while velocities, forces and sleep calls go straight to the Bullet body. Velocity
 * reads come from that body while there is a proxy and from the stored fields otherwise. OnEnable
 * registers with the world; OnDisable saves the velocities before it unregisters.
 */
#include "host/physics/PhysicsWorld.h"
#include "platform/Physics.h"

namespace hp {
namespace {

btVector3 Bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 Hp(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// Without a proxy nobody is told; the new value just stays in the field.
void Changed(Rigidbody& rb) {
    if (rb.Proxy())
        if (auto* w = PhysicsWorld::Current()) w->SettingsChanged(rb);
}

}  // namespace

Rigidbody::~Rigidbody() {
    if (_proxy)
        if (auto* w = PhysicsWorld::Current()) w->Remove(*this);
}

void Rigidbody::SetMass(float m) {
    // Written as !(m > 0) so that NaN is caught too, since comparisons with it are false: 0, -5
    // and NaN each become 1e-6.
    if (!(m > 0)) m = 1e-6f;
    if (m == _mass) return;
    _mass = m;
    Changed(*this);
}

void Rigidbody::SetDrag(float d) {
    // Negative drag becomes 0. Unlike SetMass there is no equality check, so setting the same
    // value still notifies the world.
    _drag = std::max(0.0f, d);
    Changed(*this);
}

void Rigidbody::SetAngularDrag(float d) {
    _angularDrag = std::max(0.0f, d);
    Changed(*this);
}

void Rigidbody::SetUseGravity(bool g) {
    if (g == _useGravity) return;
    _useGravity = g;
    Changed(*this);
}

void Rigidbody::SetKinematic(bool k) {
    if (k == _isKinematic) return;
    _isKinematic = k;
    Changed(*this);
}

void Rigidbody::SetConstraints(uint32_t c) {
    if (c == _constraints) return;
    _constraints = c;
    Changed(*this);
}

// Touches only the FreezeRotation bits and keeps the others; SetConstraints then skips the
// notification if nothing changed.
void Rigidbody::SetFreezeRotation(bool f) {
    SetConstraints(f ? (_constraints | RigidbodyConstraints::FreezeRotation)
                     : (_constraints & ~RigidbodyConstraints::FreezeRotation));
}

Vec3 Rigidbody::Velocity() const { return _proxy ? Hp(_proxy->body->getLinearVelocity()) : _velocity; }

void Rigidbody::SetVelocity(Vec3 v) {
    _velocity = v;
    if (!_proxy || _isKinematic) return;
    _proxy->body->setLinearVelocity(Bt(v));
    // Bullet does not move a sleeping body, so a non-zero velocity has to wake it. Setting zero
    // leaves a sleeper asleep.
    if (!(v == Vec3{})) _proxy->body->activate(true);
}

Vec3 Rigidbody::AngularVelocity() const {
    return _proxy ? Hp(_proxy->body->getAngularVelocity()) : _angularVelocity;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
    _angularVelocity = w;
    if (!_proxy || _isKinematic) return;
    _proxy->body->setAngularVelocity(Bt(w));
    if (!(w == Vec3{})) _proxy->body->activate(true);
}

Vec3 Rigidbody::GetPointVelocity(Vec3 p) const {
    // The spin adds w x r: turning at (0, 0, 2), a point 3 along x from the centre of mass gains 6
    // along y.
    return Velocity() + Vec3::Cross(AngularVelocity(), p - WorldCenterOfMass());
}

Vec3 Rigidbody::CenterOfMass() const {
    // A centre set by hand wins over the proxy's until ResetCenterOfMass clears the flag.
    if (_comSet) return _com;
    return _proxy ? _proxy->com : Vec3{};
}

void Rigidbody::SetCenterOfMass(Vec3 local) {
    _com = local;
    _comSet = true;
    Changed(*this);
}

void Rigidbody::ResetCenterOfMass() {
    if (!_comSet) return;
    _comSet = false;
    Changed(*this);
}

Vec3 Rigidbody::WorldCenterOfMass() const {
    if (!Object()) return CenterOfMass();
    // Only rotation and position are applied, so the local centre is not affected by the object's
    // scale.
    return Object()->Position() + Object()->Rotation() * CenterOfMass();
}

Vec3 Rigidbody::Position() const { return Object() ? Object()->Position() : Vec3{}; }
Quat Rigidbody::Rotation() const { return Object() ? Object()->Rotation() : Quat{}; }

void Rigidbody::MovePosition(Vec3 p) {
    if (!_proxy) {
        if (Object()) Object()->SetPosition(p);
        return;
    }
    // With a proxy the target is only recorded, and the object does not move in this call. A
    // second call before the target is used replaces the first.
    _proxy->hasMovePos = true;
    _proxy->movePos = p;
}

void Rigidbody::MoveRotation(Quat q) {
    if (!_proxy) {
        if (Object()) Object()->SetRotation(q);
        return;
    }
    _proxy->hasMoveRot = true;
    _proxy->moveRot = q;
}

void Rigidbody::AddForce(Vec3 f, ForceMode mode) {
    if (!_proxy || _isKinematic) return;
    btRigidBody& b = *_proxy->body;
    // Applying a force does not wake a Bullet body by itself, so this comes first.
    b.activate(true);
    switch (mode) {
        case ForceMode::Force:
            b.applyCentralForce(Bt(f));
            break;
        case ForceMode::Acceleration:
            // Bullet divides by mass, so multiplying here cancels it: mass 4 and acceleration 3
            // give force 12, and 12 / 4 is 3 again.
            b.applyCentralForce(Bt(f * _mass));
            break;
        case ForceMode::Impulse:
            b.applyCentralImpulse(Bt(f));
            break;
        case ForceMode::VelocityChange:
            b.applyCentralImpulse(Bt(f * _mass));
            break;
    }
}

void Rigidbody::AddRelativeForce(Vec3 f, ForceMode mode) {
    AddForce(Object() ? Object()->Rotation() * f : f, mode);
}

void Rigidbody::AddForceAtPosition(Vec3 f, Vec3 p, ForceMode mode) {
    if (!_proxy || _isKinematic) return;
    btRigidBody& b = *_proxy->body;
    b.activate(true);
    // Bullet's body origin is the centre of mass.
    btVector3 rel = Bt(p) - b.getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force:
            b.applyForce(Bt(f), rel);
            break;
        case ForceMode::Acceleration:
            // Mass scaling cancels only for the linear part; the spin from the offset still
            // depends on the inertia.
            b.applyForce(Bt(f * _mass), rel);
            break;
        case ForceMode::Impulse:
            b.applyImpulse(Bt(f), rel);
            break;
        case ForceMode::VelocityChange:
            b.applyImpulse(Bt(f * _mass), rel);
            break;
    }
}

void Rigidbody::AddTorque(Vec3 t, ForceMode mode) {
    if (!_proxy || _isKinematic) return;
    btRigidBody& b = *_proxy->body;
    b.activate(true);
    switch (mode) {
        case ForceMode::Force:
            b.applyTorque(Bt(t));
            break;
        case ForceMode::Impulse:
            b.applyTorqueImpulse(Bt(t));
            break;
        case ForceMode::Acceleration:
        case ForceMode::VelocityChange: {
            // A change of angular velocity whatever the inertia: scale by the inertia tensor.
            btVector3 w = Bt(t);
            // Bullet multiplies torque by the inverse world inertia, so its inverse here cancels
            // that and leaves w.
            btMatrix3x3 inertia = b.getInvInertiaTensorWorld().inverse();
            if (mode == ForceMode::Acceleration)
                b.applyTorque(inertia * w);
            else
                b.applyTorqueImpulse(inertia * w);
            break;
        }
    }
}

void Rigidbody::AddRelativeTorque(Vec3 t, ForceMode mode) {
    AddTorque(Object() ? Object()->Rotation() * t : t, mode);
}

bool Rigidbody::IsSleeping() const {
    // Bodies without a proxy and kinematic ones report awake.
    return _proxy && !_isKinematic && _proxy->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
    if (_proxy && !_isKinematic) _proxy->body->activate(true);
}

void Rigidbody::Sleep() {
    if (!_proxy || _isKinematic) return;
    btRigidBody& b = *_proxy->body;
    // Clears the motion first, so the body does not resume its old velocity when woken.
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
    b.setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::OnEnable() {
    if (auto* w = PhysicsWorld::Current()) w->Add(*this);
}

void Rigidbody::OnDisable() {
    if (_proxy) {
        // Must precede Remove: both getters read the live body through the proxy, and afterwards
        // the stored fields answer instead.
        _velocity = Velocity();
        _angularVelocity = AngularVelocity();
    }
    if (auto* w = PhysicsWorld::Current()) w->Remove(*this);
}

void Rigidbody::OnDestroy() {
    // Called without testing `_proxy`, unlike in the destructor, so Remove has to accept a body
    // that has none.
    if (auto* w = PhysicsWorld::Current()) w->Remove(*this);
}

HP_REGISTER(Rigidbody, "Rigidbody") {
    // Properties go through the setters, so clamping applies to them as well. freezeRotation and
    // constraints write the same field: constraints replaces all its bits, so whichever is applied
    // last matters.
    t.Property("mass", &Rigidbody::SetMass)
        .Property("drag", &Rigidbody::SetDrag)
        .Property("angularDrag", &Rigidbody::SetAngularDrag)
        .Property("useGravity", &Rigidbody::SetUseGravity)
        .Property("isKinematic", &Rigidbody::SetKinematic)
        .Property("freezeRotation", &Rigidbody::SetFreezeRotation)
        .Property("constraints", &Rigidbody::SetConstraints)
        .Property("centerOfMass", &Rigidbody::SetCenterOfMass)
        .Property("velocity", &Rigidbody::SetVelocity)
        .Property("angularVelocity", &Rigidbody::SetAngularVelocity);
}

}  // namespace hp
