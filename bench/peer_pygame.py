# A peer of the latency figures: the answer loop as experiment code is usually written with pygame.
# A main loop paced by clock.tick(60) redraws the keypad every frame; a release over a key takes the
# answer's time (a CLOCK_MONOTONIC stamp on standard output) and plays a 90 ms click tone.
import array
import sys
import time

import pygame

SCALE = 2


def over_a_key(x, y):
    x, y = x // SCALE, y // SCALE
    if not (272 <= x < 272 + 3 * 27 and 261 <= y < 261 + 4 * 27):
        return False
    return (x - 272) % 27 < 26 and (y - 261) % 27 < 26


def click_tone():
    rate = pygame.mixer.get_init()[0]
    period = rate / 1170.84
    wave = array.array("h", (3900 if (i % period) < period / 2 else -3900 for i in range(int(rate * 0.09))))
    return pygame.mixer.Sound(buffer=wave)


def main():
    pygame.init()
    pygame.display.set_caption("peer-pygame")
    screen = pygame.display.set_mode((640 * SCALE, 400 * SCALE))
    try:
        pygame.mixer.init(frequency=48000, size=-16, channels=1)
        tone = click_tone()
    except pygame.error:
        tone = None
    clock = pygame.time.Clock()
    while True:
        for event in pygame.event.get():
            if event.type == pygame.QUIT:
                return
            if event.type == pygame.MOUSEBUTTONUP and event.button == 1 and over_a_key(*event.pos):
                print("%.4f" % (time.clock_gettime(time.CLOCK_MONOTONIC) * 1e3), flush=True)
                if tone:
                    tone.play()
        screen.fill((0, 0, 0))
        mx, my = pygame.mouse.get_pos()
        for row in range(4):
            for column in range(3):
                key = pygame.Rect((272 + 27 * column) * SCALE, (261 + 27 * row) * SCALE, 26 * SCALE, 26 * SCALE)
                pygame.draw.rect(screen, (255, 255, 0) if key.collidepoint(mx, my) else (192, 192, 192), key)
        pygame.display.flip()
        clock.tick(60)


if __name__ == "__main__":
    sys.exit(main())
