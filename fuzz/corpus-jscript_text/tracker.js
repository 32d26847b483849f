// Tracker: the classic radar hunter.
//
// It sweeps its radar round until the beam finds a robot, then keeps the
// radar locked on that robot, swings the gun after it (leading the shot by the
// robot's speed) and fires whenever the gun is cool and on target. Meanwhile it
// drives in a wide circle and turns back towards the middle near the walls.
//
// Angles are degrees, 0 = up, clockwise. Gun and radar directions are absolute:
// turning the body carries gun and radar along, turning the gun carries the radar.

var lastX = 0, lastY = 0;   // the previous sighting, to estimate the target's speed
var lastTurn = -100;        // turn of the previous sighting (-100: none yet)
var lastId = -1;            // slot of the robot seen then
var sweep = 1;              // which way the radar sweeps when it has lost the target

function Init() {
    name = "Tracker";
    bodycolor = 0x0000C0;    // colours are red + 256*green + 65536*blue: dark red
    guncolor = 0x000000;
    radarcolor = 0x0080FF;   // orange
    radararc = 15;           // the widest beam: 15 degrees
    lastTurn = -100;
    lastId = -1;
}

// Signed turn from direction a to direction b, -180..180.
function turnTo(a, b) {
    var d = (b - a) % 360;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, Math.round(v))); }

// The body turn for this turn: a gentle circle, or back to the middle when a
// wall is near (a robot is a disc of radius 17, walls cost shields).
function steer() {
    var margin = 90;
    if (XPos < margin || YPos < margin ||
        XPos > ArenaWidth - margin || YPos > ArenaHeight - margin) {
        var home = AngleOf(ArenaWidth / 2 - XPos, ArenaHeight / 2 - YPos);
        return clamp(turnTo(bodyaim, home), -5, 5);
    }
    return 2;
}

function Core() {
    desiredspeed = 5;
    bodyturn = steer();

    if (dtcrobot && !isFriend(dtcid)) {
        var dx = dtcx - XPos, dy = dtcy - YPos;
        var dist = LengthOf(dx, dy);
        var bearing = AngleOf(dx, dy);

        // Lead the shot: where will the target be when the missile (15 units
        // a turn, starting 15 units out) gets there?
        var aimX = dtcx, aimY = dtcy;
        if (dtcid == lastId && turncount - lastTurn <= 3) {
            var t = Math.max(0, dist - 15) / 15;
            aimX += (dtcx - lastX) / (turncount - lastTurn) * t;
            aimY += (dtcy - lastY) / (turncount - lastTurn) * t;
        }
        if (lastTurn >= 0) sweep = turnTo(AngleOf(lastX - XPos, lastY - YPos), bearing) >= 0 ? 1 : -1;
        lastX = dtcx; lastY = dtcy; lastTurn = turncount; lastId = dtcid;

        var gunDiff = turnTo(gunaim, AngleOf(aimX - XPos, aimY - YPos));
        // On target when the gun points within the target's half-width.
        var tolerance = Math.atan2(17, dist) * 180 / Math.PI;
        if (gunheat == 0 && Math.abs(gunDiff) <= tolerance && scandist > 30) {
            // The missile explodes when it comes within range + 20 of a robot.
            // The blast does its full strength within 17 units and falls off
            // with the square of the distance, so keep the fuse short: range 0
            // near, up to 10 for far targets, where the aim is less sure.
            fire(energy > 300 ? 25 : 10, clamp(scandist / 50, 0, 10));
        }
        // Too close for comfort: our own blast would hurt us too. Back off.
        if (scandist < 40) desiredspeed = -4;

        gunturn = clamp(gunDiff - bodyturn, -10, 10);
        radarturn = clamp(turnTo(radaraim, bearing) - bodyturn - gunturn, -15, 15);
    } else {
        // Searching: the gun rests, the radar sweeps 15 degrees a turn in all,
        // first towards the side where the target was last moving.
        gunturn = 0;
        radarturn = clamp(15 * sweep - bodyturn, -15, 15);
    }
}
