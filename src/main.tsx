import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import logo from './assets/vexo-daily-icon.png';

function Placeholder() {
  return (
    <main className="flex h-screen items-center justify-center gap-3 bg-slate-900 text-slate-100">
      <img src={logo} alt="" width={48} height={48} />
      <span className="text-xl">Harrowmere</span>
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);
