// The world step on the 50 shipped levels, each played with its recorded cuts
// to the win, against Box2D playing the same scenes when libbox2d-dev is there.
//
// One iteration plays one level from its first step to its last; loading is
// not timed on either side. The Box2D scene is built object by object from the
// loaded world: a circle body per free node, a body of edges per rig (static
// when fixed, on a revolute pin when pinned), a static or kinematic body of
// edges per scene image, a distance joint per rope, anchored on one static
// ground body or on the rig that carries the anchor. Edges collide only with
// circles, as outlines do here. Masses, inertias, rope springs, bounce and
// gravity are turned into SI units at PX_PER_METRE, and objects beyond the
// world's band are removed, as the step removes them. Box2D runs with its
// defaults: 8 velocity and 3 position iterations, sleeping on.
//
// After the runs a table gives, per level and for the whole set, the CPU time
// a step on each side and the ratio, from the median of the repetitions. The
// defaults are 5 repetitions, randomly interleaved, so both sides share the
// machine's moods; any --benchmark_* flag given overrides them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "content/content.h"
#include "levelsrc/level_format.h"
#include "pack/pack.h"
#include "world/world.h"

#ifdef TAZZLE_HAVE_BOX2D
#include <box2d/box2d.h>
#endif

namespace {

constexpr int LEVELS = 50;

struct ShippedLevel {
    std::vector<uint8_t> bytes;
    std::vector<LevelCut> cuts;
    int steps = 0;  // steps to the win with the recorded cuts
};

std::vector<ShippedLevel> shipped;
std::string load_error;

void silent(PackResource*, Fixed, Fixed) {}

// Cuts due at this step, then one step; the play session's order.
void play_level(const ShippedLevel& level) {
    size_t next = 0;
    for (int step = 0; step < level.steps; ++step) {
        while (next < level.cuts.size() && level.cuts[next].step <= step) world_cut_rope(level.cuts[next++].rope);
        world_step(0);
    }
}

// Reads every level and its cuts from the built pack, and counts the steps to each win.
bool load_shipped_levels() {
    ko_packsystem sys;
    sys.registertype(fourcc("OOID"), nullptr, nullptr);
    sys.registertype(fourcc(LEVEL_SOLUTION_TAG), nullptr, nullptr);
    if (sys.openpack(TAZZLE_BINARY_DIR "/tazzle2.pak") != 0) {
        load_error = "the built pack is missing";
        return false;
    }
    packsys = nullptr;
    content_build();
    world_set_sound_hook(silent);
    for (int n = 1; n <= LEVELS; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "level2_%d", n);
        PackResource* res = sys.getres(fourcc("OOID"), name);
        std::snprintf(name, sizeof name, LEVEL_SOLUTION_NAME, n);
        PackResource* cuts = sys.getres(fourcc(LEVEL_SOLUTION_TAG), name);
        ShippedLevel level;
        std::string error;
        if (!res || !cuts || level_solution_decode(sys.getdata(cuts), cuts->size, &level.cuts, &error) != 0) {
            load_error = "level " + std::to_string(n) + " or its cuts cannot be read " + error;
            return false;
        }
        const uint8_t* data = sys.getdata(res);
        level.bytes.assign(data, data + res->size);
        level.steps = LEVEL_MAX_STEPS;
        if (world_start(level.bytes.data(), uint32_t(level.bytes.size())) != LEVEL_OK) {
            load_error = "level " + std::to_string(n) + " does not load";
            return false;
        }
        size_t next = 0;
        for (int step = 0; step < LEVEL_MAX_STEPS && level_outcome == 0; ++step) {
            while (next < level.cuts.size() && level.cuts[next].step <= step) world_cut_rope(level.cuts[next++].rope);
            world_step(0);
            if (level_outcome != 0) level.steps = step + 1;
        }
        shipped.push_back(level);
    }
    world_clear();
    return true;
}

void BM_Tazzle(benchmark::State& state) {
    if (shipped.empty()) {
        state.SkipWithError(load_error.c_str());
        return;
    }
    const ShippedLevel& level = shipped[size_t(state.range(0) - 1)];
    for (auto _ : state) {
        state.PauseTiming();
        world_start(level.bytes.data(), uint32_t(level.bytes.size()));
        state.ResumeTiming();
        play_level(level);
    }
    state.counters["steps"] = level.steps;
}

#ifdef TAZZLE_HAVE_BOX2D

constexpr float PX_PER_METRE = 32.0f;
constexpr float STEP_SECONDS = 1.0f / 60.0f;
constexpr int VELOCITY_ITERATIONS = 8;
constexpr int POSITION_ITERATIONS = 3;
constexpr uint16 CIRCLES = 1;  // collision categories
constexpr uint16 EDGES = 2;

float to_float(Fixed v) {
    return float(v) / 65536.0f;
}

b2Vec2 metres(Vec2 v) {
    return b2Vec2(to_float(v.x) / PX_PER_METRE, to_float(v.y) / PX_PER_METRE);
}

// A velocity in px per step as m/s.
b2Vec2 metres_per_second(Vec2 v) {
    return b2Vec2(to_float(v.x) / PX_PER_METRE / STEP_SECONDS, to_float(v.y) / PX_PER_METRE / STEP_SECONDS);
}

// The loaded world as a Box2D world.
struct Peer {
    b2World* b2 = nullptr;
    b2Body* ground = nullptr;
    std::vector<b2Body*> node_bodies;   // per node slot; null for anchors and removed nodes
    std::vector<b2Body*> rig_bodies;    // per rig slot
    std::vector<b2Joint*> rope_joints;  // per rope slot; null once cut or gone
    std::vector<b2Body*> image_bodies;  // per scene image slot
    std::vector<const SceneImage*> images;
};

void add_edges(b2Body* body, const Segment* segments, int count, Fixed bounce) {
    for (int i = 0; i < count && i < MAX_SEGMENTS; ++i) {
        b2EdgeShape edge;
        edge.SetTwoSided(metres(segments[i].from), metres(segments[i].to));
        b2FixtureDef fixture;
        fixture.shape = &edge;
        fixture.friction = 0.0f;
        fixture.restitution = to_float(bounce);
        fixture.filter.categoryBits = EDGES;
        fixture.filter.maskBits = CIRCLES;
        body->CreateFixture(&fixture);
    }
}

// The body a node's rope ends on, and the anchor on it in its local metres.
b2Body* rope_end(Peer* peer, const Node* node, b2Vec2* local) {
    if (node->rig) {
        *local = metres(node->pos);
        return peer->rig_bodies[size_t(node->rig->index)];
    }
    b2Body* body = peer->node_bodies[size_t(node->index)];
    if (body) {
        *local = b2Vec2(0.0f, 0.0f);
        return body;
    }
    *local = metres(node->pos);
    return peer->ground;
}

// Forgets every rope joint on a body that is about to go, as Box2D destroys them with it.
void forget_joints(Peer* peer, b2Body* body) {
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next)
        for (b2Joint*& joint : peer->rope_joints)
            if (joint == edge->joint) joint = nullptr;
}

void build_peer(Peer* peer, bool sleeping) {
    float gravity = to_float(GRAVITY) / PX_PER_METRE / (STEP_SECONDS * STEP_SECONDS);
    peer->b2 = new b2World(b2Vec2(0.0f, gravity));
    peer->b2->SetAllowSleeping(sleeping);
    b2BodyDef ground_def;
    peer->ground = peer->b2->CreateBody(&ground_def);

    peer->rig_bodies.assign(size_t(world.rig_count), nullptr);
    for (int s = 0; s < world.rig_count; ++s) {
        const Rig* rig = world.rigs[s];
        if (!rig) continue;
        b2BodyDef def;
        def.type = rig->mode >= RIG_FIXED ? b2_staticBody : b2_dynamicBody;
        def.position = metres(rig->pos);
        def.angle = to_float(rig->angle);
        def.linearVelocity = metres_per_second(rig->vel);
        b2Body* body = peer->b2->CreateBody(&def);
        add_edges(body, rig->kind->segments, rig->kind->segment_count, rig->kind->bounce);
        if (def.type == b2_dynamicBody) {
            b2MassData mass;
            mass.mass = to_float(rig->kind->mass);
            mass.center = b2Vec2(0.0f, 0.0f);
            // The spin impulse divides the torque (mass x px^2 a step) by the inertia.
            mass.I = float(rig->kind->inertia) / (PX_PER_METRE * PX_PER_METRE);
            body->SetMassData(&mass);
            if (rig->mode != RIG_FREE) {
                b2RevoluteJointDef pin;
                pin.Initialize(peer->ground, body, def.position);
                peer->b2->CreateJoint(&pin);
            }
        }
        peer->rig_bodies[size_t(s)] = body;
    }

    peer->node_bodies.assign(size_t(world.node_count), nullptr);
    for (int s = 0; s < world.node_count; ++s) {
        const Node* node = world.nodes[s];
        if (!node || node->rig || (node->kind->flags & NODE_STATIC)) continue;
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = metres(node->pos);
        def.linearVelocity = metres_per_second(node->vel);
        b2Body* body = peer->b2->CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = to_float(node->kind->radius) / PX_PER_METRE;
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.density = 1.0f;
        fixture.friction = 0.0f;
        fixture.restitution = to_float(node->kind->bounce);
        fixture.filter.categoryBits = CIRCLES;
        fixture.filter.maskBits = CIRCLES | EDGES;
        body->CreateFixture(&fixture);
        b2MassData mass;
        body->GetMassData(&mass);
        float scale = to_float(node->kind->mass) / mass.mass;
        mass.mass *= scale;
        mass.I *= scale;
        body->SetMassData(&mass);
        peer->node_bodies[size_t(s)] = body;
    }

    peer->image_bodies.assign(size_t(world.image_count), nullptr);
    peer->images.assign(size_t(world.image_count), nullptr);
    for (int s = 0; s < world.image_count; ++s) {
        const SceneImage* image = world.images[s];
        if (!image || image->kind->segment_count <= 0) continue;
        b2BodyDef def;
        bool drifts = image->move_from < image->move_until && (image->vel.x != 0 || image->vel.y != 0);
        def.type = drifts ? b2_kinematicBody : b2_staticBody;
        def.position = metres(image->pos);
        b2Body* body = peer->b2->CreateBody(&def);
        add_edges(body, image->kind->segments, image->kind->segment_count, image->kind->bounce);
        peer->image_bodies[size_t(s)] = body;
        peer->images[size_t(s)] = image;
    }

    // A rope is a spring toward its rest length; a stiffness of k a step is k x 3600 N/m
    // for the same masses, and a damping of c a step is c N s/m. Rigid ropes hold their length.
    peer->rope_joints.assign(size_t(world.rope_count), nullptr);
    for (int s = 0; s < world.rope_count; ++s) {
        const Rope* rope = world.ropes[s];
        if (!rope) continue;
        b2DistanceJointDef def;
        def.bodyA = rope_end(peer, rope->end_a, &def.localAnchorA);
        def.bodyB = rope_end(peer, rope->end_b, &def.localAnchorB);
        def.length = to_float(rope->rest_length) / PX_PER_METRE;
        if (rope->kind->flags & ROPE_RIGID) {
            def.minLength = def.length;
            def.maxLength = def.length;
        } else {
            def.minLength = 0.0f;
            def.stiffness = to_float(rope->kind->stiffness) / (STEP_SECONDS * STEP_SECONDS);
            def.damping = to_float(rope->kind->damping) / STEP_SECONDS;
        }
        peer->rope_joints[size_t(s)] = peer->b2->CreateJoint(&def);
    }
}

void destroy_peer(Peer* peer) {
    delete peer->b2;
    *peer = Peer{};
}

void peer_cut(Peer* peer, int slot) {
    if (slot < 0 || size_t(slot) >= peer->rope_joints.size() || !peer->rope_joints[size_t(slot)]) return;
    peer->b2->DestroyJoint(peer->rope_joints[size_t(slot)]);
    peer->rope_joints[size_t(slot)] = nullptr;
}

void remove_beyond_band(Peer* peer, std::vector<b2Body*>* bodies) {
    float limit = to_float(WORLD_LIMIT) / PX_PER_METRE;
    for (b2Body*& body : *bodies) {
        if (!body || body->GetType() != b2_dynamicBody) continue;
        float y = body->GetPosition().y;
        if (y <= limit && y >= -limit) continue;
        forget_joints(peer, body);
        peer->b2->DestroyBody(body);
        body = nullptr;
    }
}

void peer_step(Peer* peer) {
    // Scene images drift only inside their windows (the game's scene time is 0).
    for (size_t s = 0; s < peer->images.size(); ++s) {
        b2Body* body = peer->image_bodies[s];
        if (!body || body->GetType() != b2_kinematicBody) continue;
        const SceneImage* image = peer->images[s];
        bool moving = image->move_from <= 0 && 0 < image->move_until;
        body->SetLinearVelocity(moving ? metres_per_second(image->vel) : b2Vec2(0.0f, 0.0f));
    }
    peer->b2->Step(STEP_SECONDS, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
    remove_beyond_band(peer, &peer->node_bodies);
    remove_beyond_band(peer, &peer->rig_bodies);
}

void run_peer(benchmark::State& state, bool sleeping) {
    if (shipped.empty()) {
        state.SkipWithError(load_error.c_str());
        return;
    }
    const ShippedLevel& level = shipped[size_t(state.range(0) - 1)];
    Peer peer;
    for (auto _ : state) {
        state.PauseTiming();
        world_start(level.bytes.data(), uint32_t(level.bytes.size()));
        build_peer(&peer, sleeping);
        state.ResumeTiming();
        size_t next = 0;
        for (int step = 0; step < level.steps; ++step) {
            while (next < level.cuts.size() && level.cuts[next].step <= step) peer_cut(&peer, level.cuts[next++].rope);
            peer_step(&peer);
        }
        state.PauseTiming();
        destroy_peer(&peer);
        state.ResumeTiming();
    }
    world_clear();
    state.counters["steps"] = level.steps;
}

void BM_Box2D(benchmark::State& state) {
    run_peer(state, true);
}

void BM_Box2DAwake(benchmark::State& state) {
    run_peer(state, false);
}

#endif  // TAZZLE_HAVE_BOX2D

// The console table, and the CPU time of every repetition kept by benchmark and level.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    std::map<std::string, std::map<int, std::vector<double>>> cpu;  // seconds an iteration

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const std::string& name = run.run_name.function_name;
            int level = std::atoi(run.run_name.args.c_str());
            cpu[name][level].push_back(run.cpu_accumulated_time / double(run.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Per level: steps, microseconds a step on each side, and the ratio of each peer to ours.
void print_ratios(const RatioReporter& r) {
    auto ours = r.cpu.find("BM_Tazzle");
    if (ours == r.cpu.end()) return;
    std::vector<std::string> peers;
    for (const char* name : {"BM_Box2D", "BM_Box2DAwake"})
        if (r.cpu.count(name)) peers.push_back(name);
#ifndef TAZZLE_HAVE_BOX2D
    std::printf("\nBox2D side skipped: libbox2d-dev was not found when this was built\n");
#endif
    std::printf("\nCPU time a step (median of the repetitions), and Box2D's time over ours\n");
    std::printf("level  steps   tazzle us");
    for (const std::string& p : peers) std::printf("  %13s us   ratio", p.c_str() + 3);
    std::printf("\n");
    std::map<std::string, std::vector<double>> ratios;
    std::map<std::string, double> totals;
    double ours_total = 0;
    long steps_total = 0;
    for (const auto& [level, times] : ours->second) {
        int steps = shipped[size_t(level - 1)].steps;
        double t = median(times);
        ours_total += t;
        steps_total += steps;
        std::printf("%5d  %5d  %10.3f", level, steps, t * 1e6 / steps);
        for (const std::string& p : peers) {
            auto found = r.cpu.at(p).find(level);
            if (found == r.cpu.at(p).end()) {
                std::printf("  %16s  %6s", "-", "-");
                continue;
            }
            double pt = median(found->second);
            totals[p] += pt;
            ratios[p].push_back(pt / t);
            std::printf("  %16.3f  %6.2f", pt * 1e6 / steps, pt / t);
        }
        std::printf("\n");
    }
    std::printf("  all  %5ld  %10.3f", steps_total, ours_total * 1e6 / double(steps_total));
    for (const std::string& p : peers)
        std::printf("  %16.3f  %6.2f", totals[p] * 1e6 / double(steps_total), totals[p] / ours_total);
    std::printf("\n");
    for (const std::string& p : peers) {
        std::vector<double> v = ratios[p];
        std::sort(v.begin(), v.end());
        if (v.empty()) continue;
        std::printf("%s over tazzle, per level: min %.2f, median %.2f, max %.2f; whole set %.2f\n", p.c_str() + 3,
                    v.front(), median(v), v.back(), totals[p] / ours_total);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults first, so flags on the command line win.
    std::vector<char*> args{argv[0]};
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char min_time[] = "--benchmark_min_time=0.05";
    static char no_aggregates[] = "--benchmark_report_aggregates_only=false";
    for (char* a : {repetitions, interleave, min_time, no_aggregates}) args.push_back(a);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    load_shipped_levels();
    benchmark::RegisterBenchmark("BM_Tazzle", BM_Tazzle)->DenseRange(1, LEVELS)->Unit(benchmark::kMicrosecond);
#ifdef TAZZLE_HAVE_BOX2D
    benchmark::RegisterBenchmark("BM_Box2D", BM_Box2D)->DenseRange(1, LEVELS)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Box2DAwake", BM_Box2DAwake)->DenseRange(1, LEVELS)->Unit(benchmark::kMicrosecond);
#else
    std::printf("Box2D side skipped: libbox2d-dev was not found when this was built\n");
#endif
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
