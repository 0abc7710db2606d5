import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import { App } from './app/App';
import { adoptShellPathRules } from './store';

export function renderRoot(): void {
  adoptShellPathRules();
  const element = document.getElementById('root');
  if (!element) throw new Error('The page has no element with id "root".');
  createRoot(element).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

renderRoot();
