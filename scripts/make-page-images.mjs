// Draws the page's three images (logo, favicon, touch icon) as PNGs, so no binary art is
// fetched from anywhere. Run by hand when the artwork changes; the outputs are committed.
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
};

// The mark: a rounded tile in slate with an amber page and three ruled lines.
function draw(size) {
  const px = Buffer.alloc(size * size * 4);
  const r = size * 0.22;
  const inTile = (x, y) => {
    const cx = Math.min(Math.max(x, r), size - r);
    const cy = Math.min(Math.max(y, r), size - r);
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
  };
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const i = (y * size + x) * 4;
      const fx = (x + 0.5) / size;
      const fy = (y + 0.5) / size;
      if (!inTile(x + 0.5, y + 0.5)) continue;
      let rgb = [15 + 20 * fy, 23 + 18 * fy, 42 + 30 * fy];
      const onPage = fx > 0.27 && fx < 0.73 && fy > 0.2 && fy < 0.8;
      if (onPage) {
        rgb = [251, 191, 36];
        const line = [0.38, 0.5, 0.62].some((l) => Math.abs(fy - l) < 0.025) && fx > 0.34 && fx < 0.66;
        if (line) rgb = [30, 41, 59];
      }
      px[i] = rgb[0];
      px[i + 1] = rgb[1];
      px[i + 2] = rgb[2];
      px[i + 3] = 255;
    }
  }
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) px.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const root = new URL('..', import.meta.url).pathname;
writeFileSync(`${root}src/assets/vexo-daily-icon.png`, draw(128));
writeFileSync(`${root}public/favicon.png`, draw(64));
writeFileSync(`${root}public/apple-touch-icon.png`, draw(256));
