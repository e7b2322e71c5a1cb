# A peer of the latency figures: the answer loop as experiment code is usually written with pyglet.
# pyglet.app.run() drives the window; a release over a key takes the answer's time (a CLOCK_MONOTONIC
# stamp on standard output) and plays a 90 ms click tone.
import time

import pyglet

SCALE = 2
window = pyglet.window.Window(640 * SCALE, 400 * SCALE, caption="peer-pyglet")
batch = pyglet.graphics.Batch()
# pyglet counts y from the bottom of the window.
keys = [pyglet.shapes.Rectangle((272 + 27 * column) * SCALE, (400 - 261 - 27 * row - 26) * SCALE, 26 * SCALE,
                                26 * SCALE, color=(192, 192, 192), batch=batch)
        for row in range(4) for column in range(3)]
try:
    tone = pyglet.media.StaticSource(pyglet.media.synthesis.Square(0.09, frequency=1170.84, sample_rate=48000))
except Exception:  # no audio driver: the figures need none
    tone = None


def over_a_key(x, y):
    x, y = x // SCALE, (400 * SCALE - 1 - y) // SCALE
    if not (272 <= x < 272 + 3 * 27 and 261 <= y < 261 + 4 * 27):
        return False
    return (x - 272) % 27 < 26 and (y - 261) % 27 < 26


@window.event
def on_draw():
    window.clear()
    batch.draw()


@window.event
def on_mouse_release(x, y, button, modifiers):
    if button == pyglet.window.mouse.LEFT and over_a_key(x, y):
        print("%.4f" % (time.clock_gettime(time.CLOCK_MONOTONIC) * 1e3), flush=True)
        if tone:
            tone.play()


pyglet.app.run()
