/** @type {import('tailwindcss').Config} */

// Every slate and blue utility reads the palette from custom properties, so a skin recolours the
// whole page by redefining them on the document element.
const steps = [50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950];
const family = (name) =>
  Object.fromEntries(steps.map((step) => [step, `rgb(var(--${name}-${step}) / <alpha-value>)`]));

export default {
  // Tests are not the page: a word in a test fixture must not become a rule of the shipped sheet.
  content: ['./index.html', './src/**/*.{ts,tsx}', '!./src/**/*.test.{ts,tsx}', '!./src/test/**'],
  darkMode: 'class',
  future: {
    // Touch screens would otherwise keep a hover colour after a tap.
    hoverOnlyWhenSupported: true,
  },
  theme: {
    screens: {
      sm: '640px',
      lg: '1024px',
    },
    extend: {
      colors: {
        slate: family('slate'),
        blue: family('blue'),
      },
      borderRadius: {
        lg: 'var(--radius)',
        md: 'calc(var(--radius) - 2px)',
      },
      keyframes: {
        'fade-in': {
          from: { opacity: '0', transform: 'translateY(4px)' },
          to: { opacity: '1', transform: 'translateY(0)' },
        },
      },
      animation: {
        'fade-in': 'fade-in 0.15s ease-out',
      },
    },
  },
  plugins: [],
};
